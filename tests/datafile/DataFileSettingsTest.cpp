// The job's four data-file columns: defaults and a new job's columns from the settings.
#include <gtest/gtest.h>

#include "core/Settings.h"
#include "datafile/DataFileSettings.h"

namespace {

TEST(DataFileSettings, DefaultsAndNewJobColumns) {
  CDataFileSettings s;
  EXPECT_FALSE(s.m_namesInFirstRecord);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(s.m_columnFields[size_t(i)], i + 1);
    EXPECT_EQ(s.GetColumnName(i), QStringLiteral("Field%1").arg(i + 1));
    EXPECT_EQ(s.m_configuredNames[size_t(i)], QStringLiteral("Field%1").arg(i + 1));
  }
  CDataFileColumnDefaults d;
  d.FieldNum[0] = 7;
  d.FieldName[0] = QStringLiteral("Zip");
  d.FirstRecHasFieldNames = true;
  s.InitFromDefaults(d);
  EXPECT_EQ(s.m_columnFields[0], 7);
  EXPECT_EQ(s.m_columnNames[0], QStringLiteral("Zip"));
  EXPECT_EQ(s.m_configuredNames[0], QStringLiteral("Zip"));
  EXPECT_EQ(s.m_columnFields[3], d.FieldNum[3]);
  EXPECT_TRUE(s.m_namesInFirstRecord);
  // Names from the first record come from the installed reader.
  CDataFileSettings::SetFirstRecordFieldReader([](int field) { return QStringLiteral("F%1").arg(field); });
  EXPECT_EQ(s.GetColumnName(0), QStringLiteral("F7"));
  CDataFileSettings::SetFirstRecordFieldReader({});
  EXPECT_EQ(s.GetColumnName(0), QString());
}

}  // namespace
