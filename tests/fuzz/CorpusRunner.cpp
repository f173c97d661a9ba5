// Runs every fuzz target over its seed corpus (tests/fuzz/corpus/<target>/), so the
// seeds and every input that once made a target fail are checked by each test run
// without a fuzzing engine. A target that finds a fault aborts, which fails its test.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <cstdio>
#include <ostream>

#include "FuzzTargets.h"

// Test names and messages show the target by its name.
void PrintTo(const ZvFuzzTarget& target, std::ostream* os) { *os << target.name; }

namespace {
class FuzzCorpus : public ::testing::TestWithParam<ZvFuzzTarget> {};

TEST_P(FuzzCorpus, EverySeedRuns) {
  const ZvFuzzTarget& target = GetParam();
  const QDir dir(QStringLiteral(ZV_FUZZ_CORPUS_DIR "/") + QLatin1String(target.name));
  const QStringList files = dir.entryList(QDir::Files, QDir::Name);
  ASSERT_FALSE(files.isEmpty()) << "no seeds in " << dir.path().toStdString();
  for (const QString& name : files) {
    QFile f(dir.filePath(name));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
    const QByteArray bytes = f.readAll();
    // Named before the run: a failing target aborts the program.
    std::fprintf(stderr, "%s: %s\n", target.name, qPrintable(name));
    std::fflush(stderr);
    EXPECT_EQ(target.run(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size())), 0)
        << name.toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzCorpus, ::testing::ValuesIn(kZvFuzzTargets, kZvFuzzTargets + kZvFuzzTargetCount),
                         [](const ::testing::TestParamInfo<ZvFuzzTarget>& info) { return std::string(info.param.name); });
}  // namespace
