/*
 * Loads and saves the program's settings through QSettings in INI format, at a path that usePath
 * may override, and builds the file names used for automatic saving. Every read and write goes
 * through openFile, which first runs fileProblem: a path holding something other than a regular
 * UTF-8 text file of at most 1 MiB is neither parsed nor overwritten. load starts from the class
 * defaults and replaces a value only when the file holds a usable one, through readBool, readKey
 * and readText; autostart comes from AutostartEntry instead. lastRegion and setLastRegion share
 * the same file but use only its [last_region] group.
 */
#include "Settings.h"

#include "settings/AutostartEntry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeySequence>
#include <QSettings>
#include <QStandardPaths>
#include <QStringDecoder>
#include <cstdlib>
#include <ctime>
#include <memory>

namespace {

// Because it is a function-local static, the path is created on first use. An empty value makes
// path() fall back to the config location.
QString &chosenPath()
{
    static QString path;
    return path;
}

// A settings file is a few hundred bytes of text.
constexpr qint64 kMaxFileSize = 1 << 20;

// What is wrong with the file as a whole; empty when it is fine to read (or not there at all).
QString fileProblem(const QString &path)
{
    const QFileInfo info(path);
    // A missing file is not a problem: load then keeps every default, and write creates the file.
    if (!info.exists())
        return {};
    if (!info.isFile())
        return QStringLiteral("%1 不是文件").arg(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("无法读取 %1（%2）").arg(path, file.errorString());
    if (file.size() > kMaxFileSize)
        return QStringLiteral("%1 已损坏（过大）").arg(path);
    const QByteArray bytes = file.readAll();
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(bytes);
    // Decoding serves only as a check, since the text is dropped and QSettings reads the file
    // again. A NUL byte is valid UTF-8, so it needs its own test.
    if (utf8.hasError() || bytes.contains('\0'))
        return QStringLiteral("%1 已损坏（不是文本）").arg(path);
    return {};
}

// The file, opened for reading and writing; null (with the reason) when what lies at its path
// is no good file, so that nothing of it is overwritten.
std::unique_ptr<QSettings> openFile(QString *why = nullptr)
{
    const QString path = Settings::path();
    if (const QString problem = fileProblem(path); !problem.isEmpty()) {
        if (why)
            *why = problem;
        return nullptr;
    }
    auto file = std::make_unique<QSettings>(path, QSettings::IniFormat);
    // QSettings parses the file on construction. A FormatError from that parse also counts as
    // damage, so a file Qt could not read is never rewritten.
    if (file->status() != QSettings::NoError) {
        if (why)
            *why = QStringLiteral("%1 已损坏").arg(path);
        return nullptr;
    }
    return file;
}

// Accepts true, false, 1 or 0 in any case, with spaces around them. Anything else, or a missing
// key, leaves into as it was; for example " yes " changes nothing.
void readBool(const QSettings &file, const char *key, bool &into)
{
    const QString text = file.value(QLatin1String(key)).toString().trimmed().toLower();
    if (text == QLatin1String("true") || text == QLatin1String("1"))
        into = true;
    else if (text == QLatin1String("false") || text == QLatin1String("0"))
        into = false;
}

void readKey(const QSettings &file, const char *key, QString &into)
{
    if (!file.contains(QLatin1String(key)))
        return;
    // QSettings returns an unquoted value holding a comma as a list, so Ctrl+, would come back as
    // "Ctrl+" and "". Joining the parts with a comma restores the text before parsing.
    const QString text = file.value(QLatin1String(key)).toStringList().join(QLatin1Char(','));
    // A present but blank value means the hotkey was cleared, which differs from a missing key: a
    // missing key keeps the default.
    if (text.trimmed().isEmpty()) {
        into.clear();
        return;
    }
    const QKeySequence sequence = QKeySequence::fromString(text, QKeySequence::PortableText);
    // Only one valid combination is accepted, and it is stored in Qt's own portable spelling.
    // Several combinations or an unknown key leave the previous value.
    if (sequence.count() == 1 && sequence[0].key() != Qt::Key_unknown)
        into = sequence.toString(QKeySequence::PortableText);
}

void readText(const QSettings &file, const char *key, QString &into)
{
    // Commas make a list in INI files; a name may hold them.
    const QString text = file.value(QLatin1String(key)).toStringList().join(QLatin1Char(','));
    // Blank text keeps the default, so an empty folder or template in the file never reaches
    // autoSavePath.
    if (!text.trimmed().isEmpty())
        into = text;
}

// These are the formats load accepts, compared in lower case; any other value keeps the default
// format.
const char *const kFormats[] = {"bmp", "jpg", "gif", "png", "tif"};

} // namespace

QString Settings::path()
{
    if (!chosenPath().isEmpty())
        return chosenPath();
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Ondrava/Ondrava.conf");
}

void Settings::usePath(const QString &file)
{
    // The path is stored as absolute, so a relative name still points at the same file after the
    // working directory changes. An empty name returns to the default location.
    chosenPath() = file.isEmpty() ? QString() : QFileInfo(file).absoluteFilePath();
}

QString Settings::defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation) +
           QStringLiteral("/Ondrava");
}

Settings Settings::load(QString *problem)
{
    Settings settings;
    // This is read before the file, so the value matches the entry on disk even when the file is
    // damaged.
    settings.autostart = AutostartEntry::isOurs();
    // When openFile fails, problem holds the reason and every other field keeps its default.
    const std::unique_ptr<QSettings> file = openFile(problem);
    if (!file)
        return settings;
    file->beginGroup(QStringLiteral("hotkeys"));
    readKey(*file, "region", settings.region);
    readKey(*file, "window", settings.window);
    readKey(*file, "desktop", settings.desktop);
    readKey(*file, "region_pin", settings.regionPin);
    readKey(*file, "quick", settings.quick);
    file->endGroup();
    file->beginGroup(QStringLiteral("after_capture"));
    readBool(*file, "show", settings.show);
    readBool(*file, "copy", settings.copy);
    readBool(*file, "save", settings.save);
    readBool(*file, "pin", settings.pin);
    readBool(*file, "sound", settings.sound);
    readBool(*file, "quick_show", settings.quickShow);
    readText(*file, "folder", settings.folder);
    readText(*file, "template", settings.nameTemplate);
    // The format is read into a copy and taken back only in its known lower-case spelling, so "
    // PNG " yields png while bmpx keeps the default.
    QString format = settings.format;
    readText(*file, "format", format);
    for (const char *known : kFormats)
        if (format.trimmed().toLower() == QLatin1String(known))
            settings.format = QLatin1String(known);
    file->endGroup();
    file->beginGroup(QStringLiteral("capture"));
    readBool(*file, "cursor", settings.cursor);
    bool isNumber = false;
    // The value is read as text and then parsed, so a non-number, or a delay outside 0 to 10,
    // keeps the default. The dialog's spin box uses the same range.
    const int delay = file->value(QStringLiteral("delay")).toString().trimmed().toInt(&isNumber);
    if (isNumber && delay >= 0 && delay <= 10)
        settings.delay = delay;
    const int limit =
        file->value(QStringLiteral("scroll_limit")).toString().trimmed().toInt(&isNumber);
    // The same parsing applies here; only values within the class's two limits replace the
    // default.
    if (isNumber && limit >= kLeastScrollLimit && limit <= kMostScrollLimit)
        settings.scrollLimit = limit;
    file->endGroup();
    // [General]: Qt's INI format takes a section of that name, in any case, for the file's top
    // level. Before, these keys were written as [%General], a group named so: read too, under
    // what the top level says.
    for (const QString &group : {QStringLiteral("General"), QString()}) {
        file->beginGroup(group);
        readBool(*file, "tray", settings.tray);
        readBool(*file, "close_to_tray", settings.closeToTray);
        file->endGroup();
    }
    return settings;
}

bool Settings::write(QString *why) const
{
    // The folder is made before openFile so that sync can create the file when none exists yet.
    QDir().mkpath(QFileInfo(path()).path());
    const std::unique_ptr<QSettings> file = openFile(why);
    if (!file)
        return false;
    const auto flag = [](bool on) { return on ? QStringLiteral("true") : QStringLiteral("false"); };
    const std::pair<const char *, QString> values[] = {
        {"hotkeys/region", region},
        {"hotkeys/window", window},
        {"hotkeys/desktop", desktop},
        {"hotkeys/region_pin", regionPin},
        {"hotkeys/quick", quick},
        {"after_capture/show", flag(show)},
        {"after_capture/copy", flag(copy)},
        {"after_capture/save", flag(save)},
        {"after_capture/pin", flag(pin)},
        {"after_capture/sound", flag(sound)},
        {"after_capture/quick_show", flag(quickShow)},
        {"after_capture/folder", folder},
        {"after_capture/template", nameTemplate},
        {"after_capture/format", format},
        {"capture/cursor", flag(cursor)},
        {"capture/delay", QString::number(delay)},
        {"capture/scroll_limit", QString::number(scrollLimit)},
        {"tray", flag(tray)},
        {"close_to_tray", flag(closeToTray)}};
    // What earlier versions wrote in their place.
    file->remove(QStringLiteral("General"));
    // autostart is kept in the session's entry rather than in this file, so any such key here is
    // dropped.
    file->remove(QStringLiteral("autostart"));
    // Keys not listed in values, such as the [last_region] group, stay as they are.
    for (const auto &[key, value] : values)
        file->setValue(QLatin1String(key), value);
    // sync writes the file and sets the status that is checked next.
    file->sync();
    if (file->status() != QSettings::NoError) {
        if (why)
            *why = QStringLiteral("无法写入 %1").arg(path());
        return false;
    }
    return true;
}

// There are three outcomes: a region; nullopt with unusable untouched when there is no file or no
// [last_region] key; and nullopt with the reason when something is there but cannot be used.
std::optional<QRect> Settings::lastRegion(QString *unusable)
{
    const auto fail = [unusable](const QString &why) {
        if (unusable)
            *unusable = why;
        return std::nullopt;
    };
    const std::unique_ptr<QSettings> file = openFile();
    if (!file)
        return QFileInfo::exists(path()) || QFileInfo(path()).isSymLink()
                   ? fail(QStringLiteral("%1 cannot be read as a settings file").arg(path()))
                   : std::nullopt;
    file->beginGroup(QStringLiteral("last_region"));
    // A group with no keys at all means no region was ever kept, so no message is given.
    if (file->childKeys().isEmpty())
        return std::nullopt;
    int values[4];
    const char *keys[4] = {"x", "y", "width", "height"};
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        const QString text = file->value(QLatin1String(keys[i])).toString().trimmed();
        // A missing key reads as empty text, fails toInt, and is reported like any other
        // non-number.
        values[i] = text.toInt(&ok);
        if (!ok)
            return fail(QStringLiteral("[last_region] %1 in %2 is \"%3\", not a whole number")
                            .arg(QLatin1String(keys[i]), path(), text));
    }
    // A picture is at least a pixel, and no screen is larger than X11's coordinates reach.
    const QRect region(values[0], values[1], values[2], values[3]);
    // Example: a stored width of 0 gives the no-picture message rather than an empty rectangle.
    if (region.width() < 1 || region.height() < 1)
        return fail(QStringLiteral("[last_region] in %1 is %2 x %3 pixels: no picture")
                        .arg(path())
                        .arg(region.width())
                        .arg(region.height()));
    // 32767 is the largest signed 16-bit coordinate, so a region at x 40000, or one 40000 pixels
    // wide, is refused.
    if (region.width() > 32767 || region.height() > 32767 || std::abs(region.x()) > 32767 ||
        std::abs(region.y()) > 32767)
        return fail(QStringLiteral("[last_region] in %1 lies beyond the 32767 pixels a screen "
                                   "reaches")
                        .arg(path()));
    return region;
}

bool Settings::setLastRegion(const QRect &region)
{
    // Only the four [last_region] keys are written, so the rest of the file stays as write left
    // it.
    QDir().mkpath(QFileInfo(path()).path());
    const std::unique_ptr<QSettings> file = openFile();
    if (!file)
        return false;
    file->beginGroup(QStringLiteral("last_region"));
    file->setValue(QStringLiteral("x"), region.x());
    file->setValue(QStringLiteral("y"), region.y());
    file->setValue(QStringLiteral("width"), region.width());
    file->setValue(QStringLiteral("height"), region.height());
    file->endGroup();
    file->sync();
    return file->status() == QSettings::NoError;
}

QString Settings::autoSavePath(const QDateTime &when) const
{
    // The template is expanded by strftime in local time. strftime returns 0 when the result is
    // empty or does not fit in 1024 bytes, and the fallback below then applies.
    const std::time_t seconds = std::time_t(when.toSecsSinceEpoch());
    std::tm local{};
    localtime_r(&seconds, &local);
    char name[1024];
    const size_t length =
        std::strftime(name, sizeof name, nameTemplate.toUtf8().constData(), &local);
    // A template makes one name: no folders, neither written in it nor made by its fields (%D
    // and %x give 12/13/26).
    QString base = QString::fromUtf8(name, qsizetype(length)).trimmed();
    // Slashes become underscores, so a template a/b gives the name a_b and the file stays directly
    // in folder.
    base.replace(QLatin1Char('/'), QLatin1Char('_'));
    // An empty, "." or ".." name falls back to the local time in the form yyyyMMdd_HHmmss.
    if (base.isEmpty() || base == QLatin1String(".") || base == QLatin1String(".."))
        base = QDateTime::fromSecsSinceEpoch(seconds).toString(QStringLiteral("yyyyMMdd_HHmmss"));
    const QDir dir(folder);
    QString candidate = dir.filePath(base + QLatin1Char('.') + format);
    // A dangling link also counts as taken, so a new file never goes through one. With shot.png
    // and shot (2).png present, the result is shot (3).png.
    for (int counter = 2; QFileInfo::exists(candidate) || QFileInfo(candidate).isSymLink();
         ++counter)
        candidate = dir.filePath(QStringLiteral("%1 (%2).%3").arg(base).arg(counter).arg(format));
    return candidate;
}
