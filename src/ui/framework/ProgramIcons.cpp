#include "ProgramIcons.h"

#include <QFile>
#include <QHash>
#include <QPainter>

static void ZvInitIconResources() { Q_INIT_RESOURCE(icons); }

namespace {

const int kBundledSizes[] = {16, 24, 32};

QString BundledPath(int size, const QString& name) {
  return QStringLiteral(":/zentrova-icons/%1/%2.png").arg(size).arg(name);
}

// How each program icon is made: the theme name asked first, and when no icon has that
// name, the base icon with the emblem (empty: none). A base shown in the disabled mode
// looks greyed (the run that cannot start).
struct IconRecipe {
  const char* themeName;
  const char* base;
  const char* emblem;
  bool greyBase;
};

IconRecipe RecipeOf(ProgramIcon which) {
  switch (which) {
    case ProgramIcon::New: return {"document-new", nullptr, nullptr, false};
    case ProgramIcon::Open: return {"document-open", nullptr, nullptr, false};
    case ProgramIcon::Save: return {"document-save", nullptr, nullptr, false};
    case ProgramIcon::About: return {"help-about", nullptr, nullptr, false};
    case ProgramIcon::AddCamera: return {nullptr, "camera-photo", "list-add", false};
    case ProgramIcon::RemoveCamera: return {nullptr, "camera-photo", "list-remove", false};
    case ProgramIcon::Run: return {"media-playback-start", nullptr, nullptr, false};
    case ProgramIcon::CameraProperties: return {"document-properties", nullptr, nullptr, false};
    case ProgramIcon::RunNotReady: return {nullptr, "media-playback-start", "process-stop", true};
    case ProgramIcon::ZoomOut: return {"zoom-out", "edit-find", "list-remove", false};
    case ProgramIcon::ZoomOriginal: return {"zoom-original", "edit-find", nullptr, false};
    case ProgramIcon::ZoomIn: return {"zoom-in", "edit-find", "list-add", false};
    case ProgramIcon::StopOnError: return {"process-stop", nullptr, nullptr, false};
    case ProgramIcon::ClearStopError: return {"edit-clear", nullptr, nullptr, false};
    case ProgramIcon::DecodeImage: return {"edit-find", nullptr, nullptr, false};
    case ProgramIcon::LookupKey: return {"edit-find", nullptr, nullptr, false};
    case ProgramIcon::GoToRecord: return {"go-jump", nullptr, nullptr, false};
    case ProgramIcon::Operator: return {"system-users", nullptr, nullptr, false};
    case ProgramIcon::Folder: return {"folder-open", nullptr, nullptr, false};
    case ProgramIcon::Application: return {"camera-photo", nullptr, nullptr, false};
    // The tool kinds by what each reads: a grid of cells, rows of bars, letters, marks
    // on a form, shapes, a picture, an address.
    case ProgramIcon::DataMatrixTool: return {"x-office-spreadsheet", nullptr, nullptr, false};
    case ProgramIcon::LinearTool: return {"format-justify-fill", nullptr, nullptr, false};
    case ProgramIcon::OcrTool: return {"font-x-generic", nullptr, nullptr, false};
    case ProgramIcon::OmrTool: return {"accessories-text-editor", nullptr, nullptr, false};
    case ProgramIcon::BlobTool: return {"x-office-drawing", nullptr, nullptr, false};
    case ProgramIcon::LogoTool: return {"image-x-generic", nullptr, nullptr, false};
    case ProgramIcon::OcrAddressTool: return {"x-office-address-book", nullptr, nullptr, false};
    case ProgramIcon::HideThumbnails: return {nullptr, "camera-photo", "go-previous", false};
    case ProgramIcon::ShowThumbnails: return {nullptr, "camera-photo", "go-next", false};
    case ProgramIcon::DropDown: return {"go-down", nullptr, nullptr, false};
    case ProgramIcon::Camera: return {"camera-photo", nullptr, nullptr, false};
    case ProgramIcon::Printer: return {"printer", nullptr, nullptr, false};
    case ProgramIcon::Diverter: return {"user-trash", nullptr, nullptr, false};  // the bin pieces go to
  }
  return {nullptr, nullptr, nullptr, false};
}

QPixmap ComposedPixmap(const QIcon& base, const QIcon& emblem, bool greyBase, int size, QIcon::Mode mode) {
  QPixmap out(size, size);
  out.fill(Qt::transparent);
  QPainter p(&out);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const QIcon::Mode baseMode = greyBase ? QIcon::Disabled : mode;
  p.drawPixmap(QRect(0, 0, size, size), base.pixmap(QSize(size, size), baseMode));
  if (!emblem.isNull()) {
    const int e = (size * 5 + 7) / 8;
    p.drawPixmap(QRect(size - e, size - e, e, e), emblem.pixmap(QSize(e, e), mode));
  }
  return out;
}

QIcon ComposeIcon(const IconRecipe& recipe) {
  const QIcon base = LoadThemedIcon(QLatin1String(recipe.base));
  if (base.isNull()) return {};
  const QIcon emblem = recipe.emblem ? LoadThemedIcon(QLatin1String(recipe.emblem)) : QIcon();
  QIcon icon;
  for (int size : kBundledSizes) {
    icon.addPixmap(ComposedPixmap(base, emblem, recipe.greyBase, size, QIcon::Normal), QIcon::Normal);
    icon.addPixmap(ComposedPixmap(base, emblem, recipe.greyBase, size, QIcon::Disabled), QIcon::Disabled);
  }
  return icon;
}

}  // namespace

bool HasBundledIcon(const QString& name) {
  ZvInitIconResources();
  return QFile::exists(BundledPath(16, name));
}

QIcon LoadThemedIcon(const QString& name) {
  if (name.isEmpty()) return {};
  QIcon icon = QIcon::fromTheme(name);
  if (!icon.isNull()) return icon;
  ZvInitIconResources();
  for (int size : kBundledSizes) {
    const QString path = BundledPath(size, name);
    if (QFile::exists(path)) icon.addFile(path, QSize(size, size));
  }
  return icon;
}

QIcon GetProgramIcon(ProgramIcon which) {
  static QHash<int, QIcon> cache;
  const auto found = cache.constFind(int(which));
  if (found != cache.constEnd()) return *found;
  const IconRecipe recipe = RecipeOf(which);
  QIcon icon;
  if (recipe.themeName) icon = LoadThemedIcon(QLatin1String(recipe.themeName));
  if (icon.isNull() && recipe.base) icon = ComposeIcon(recipe);
  cache.insert(int(which), icon);
  return icon;
}

QPixmap GetProgramPixmap(ProgramIcon which, int size, QIcon::Mode mode) {
  const QIcon icon = GetProgramIcon(which);
  if (icon.isNull()) return {};
  // A theme may hold only larger images: the pixmap is always scaled to the asked size.
  QPixmap pixmap = icon.pixmap(QSize(size, size), mode);
  if (pixmap.size() != QSize(size, size))
    pixmap = pixmap.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  return pixmap;
}
