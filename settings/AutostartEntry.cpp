/*
 * Reads, checks and writes the session's autostart desktop entry for the running program, using
 * GLib's key-file and shell-parsing routines. isOurs reads the file at path() without following a
 * link, parses it as a desktop entry and compares the base name of the first Exec word with this
 * executable's. set runs lstat and isOurs first, so a regular file that is not ours is left
 * untouched; it then either unlinks the entry or builds a fresh GKeyFile and saves it. The helpers
 * cap how much is read, free GLib objects through unique_ptr and quote the executable path for
 * Exec.
 */
#include "AutostartEntry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <glib.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A desktop entry is a few hundred bytes.
constexpr off_t kMaxSize = 64 * 1024;

// One deleter serves every GLib type kept in a GPointer: overload resolution on the pointer type
// picks the matching free function, so a gchar string goes to g_free and a gchar string vector to
// g_strfreev.
struct GFreeDeleter {
    void operator()(GKeyFile *file) const { g_key_file_free(file); }
    void operator()(GError *error) const { g_error_free(error); }
    void operator()(gchar *text) const { g_free(text); }
    void operator()(gchar **strings) const { g_strfreev(strings); }
};
template <typename T> using GPointer = std::unique_ptr<T, GFreeDeleter>;

// The bytes of the regular file at `path`, opened without following a link; empty when there
// is none, or something else is there.
QByteArray readRegularFile(const QString &path)
{
    // With O_NOFOLLOW, open fails when the last path component is a symlink, so a link at the
    // entry's path reads as empty. O_NONBLOCK keeps the open from waiting on a FIFO there, which
    // fstat then rejects as not regular.
    const int fd = open(QFile::encodeName(path).constData(),
                        O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {};
    QByteArray bytes;
    struct stat status {};
    // The size comes from fstat on the open descriptor, not from the path, so the check and the
    // read concern the same file. A non-regular or larger file leaves the bytes empty, and callers
    // treat that as no entry.
    if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size <= kMaxSize) {
        bytes.resize(qsizetype(status.st_size));
        // This is a single read call: a short read shrinks the buffer to what arrived, and an
        // error leaves it empty.
        const ssize_t got = read(fd, bytes.data(), size_t(bytes.size()));
        bytes.resize(got < 0 ? 0 : qsizetype(got));
    }
    close(fd);
    return bytes;
}

// This program as an argument of Exec: in double quotes, with " ` $ and \ escaped by a
// backslash, and % doubled.
QString quotedProgram()
{
    QString quoted = QStringLiteral("\"");
    for (const QChar c : QCoreApplication::applicationFilePath()) {
        // Example: for the path /opt/a$b/50%x the result is "/opt/a\$b/50%%x" in double quotes.
        // The backslash protects $ inside the quoted argument, and %% stands for a literal %,
        // because a single % begins a field code in Exec.
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
            c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        else if (c == QLatin1Char('%'))
            quoted += QLatin1Char('%');
        quoted += c;
    }
    return quoted + QLatin1Char('"');
}

} // namespace

// The entry name is fixed, so this is the only location isOurs and set look at.
QString AutostartEntry::path()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/autostart/ondrava.desktop");
}

bool AutostartEntry::isOurs()
{
    const QByteArray bytes = readRegularFile(path());
    const GPointer<GKeyFile> entry(g_key_file_new());
    // Empty bytes mean the same whether the file is missing, is a link, is not regular or is
    // oversized: in every case the entry is not ours.
    if (bytes.isEmpty() || !g_key_file_load_from_data(entry.get(), bytes.constData(),
                                                      gsize(bytes.size()), G_KEY_FILE_NONE,
                                                      nullptr))
        return false;
    const GPointer<gchar> exec(g_key_file_get_string(entry.get(), G_KEY_FILE_DESKTOP_GROUP,
                                                     G_KEY_FILE_DESKTOP_KEY_EXEC, nullptr));
    gchar **words = nullptr;
    // g_shell_parse_argv undoes the double quotes and backslashes written by quotedProgram, so
    // arguments[0] is the plain path. It fails on an empty or badly quoted Exec, and that also
    // counts as not ours.
    if (!exec || !g_shell_parse_argv(exec.get(), nullptr, &words, nullptr))
        return false;
    const GPointer<gchar *> arguments(words);
    // Only base names are compared, so an entry written by a copy of the program in another
    // folder, such as /usr/bin/x against /opt/x/x, still counts as ours.
    return QFileInfo(QFile::decodeName(arguments.get()[0])).fileName() ==
           QFileInfo(QCoreApplication::applicationFilePath()).fileName();
}

bool AutostartEntry::set(bool on, QString *why)
{
    const QString file = path();
    const QByteArray name = QFile::encodeName(file);
    struct stat status {};
    // lstat looks at the path itself, so a symlink there is present but not S_ISREG. It skips the
    // ownership check, and when turning off it is not unlinked.
    const bool present = lstat(name.constData(), &status) == 0;
    // A regular file that someone else wrote blocks both turning on and turning off.
    if (present && S_ISREG(status.st_mode) && !isOurs()) {
        *why = QStringLiteral("%1 不是 Ondrava 写的启动项，未改动").arg(file);
        return false;
    }
    if (!on) {
        // When nothing is there, or the entry is not a regular file, turning off already counts as
        // done.
        if (present && S_ISREG(status.st_mode) && unlink(name.constData()) != 0) {
            *why = QStringLiteral("未能删除 %1：%2").arg(file, QString::fromLocal8Bit(strerror(errno)));
            return false;
        }
        return true;
    }
    // The entry is built from nothing rather than edited, so any other keys in an existing file of
    // ours are dropped on each write.
    const GPointer<GKeyFile> entry(g_key_file_new());
    // Each value is stored as UTF-8 in the [Desktop Entry] group. g_key_file_set_string escapes
    // characters such as newlines, so every value stays on one line.
    const auto text = [&](const char *key, const QString &value) {
        g_key_file_set_string(entry.get(), G_KEY_FILE_DESKTOP_GROUP, key, value.toUtf8().constData());
    };
    text(G_KEY_FILE_DESKTOP_KEY_TYPE, QStringLiteral("Application"));
    text(G_KEY_FILE_DESKTOP_KEY_NAME, QStringLiteral("Ondrava"));
    text(G_KEY_FILE_DESKTOP_KEY_COMMENT, QStringLiteral("Screen capture with global hotkeys"));
    // This adds Comment[zh_CN] beside the plain Comment; desktops pick it when the session's
    // locale matches.
    g_key_file_set_locale_string(entry.get(), G_KEY_FILE_DESKTOP_GROUP,
                                 G_KEY_FILE_DESKTOP_KEY_COMMENT, "zh_CN", "全局热键抓图");
    text(G_KEY_FILE_DESKTOP_KEY_EXEC, quotedProgram());
    text(G_KEY_FILE_DESKTOP_KEY_ICON, QStringLiteral("org.ondrava.Ondrava"));
    text(G_KEY_FILE_DESKTOP_KEY_TERMINAL, QStringLiteral("false"));
    text("X-GNOME-Autostart-enabled", QStringLiteral("true"));
    // GLib writes a temporary file beside it and renames it over the link or file there.
    GError *error = nullptr;
    // The folder is made first because saving into a missing autostart folder fails. A failed
    // mkpath leaves error null, and that selects the folder message below.
    if (!QDir().mkpath(QFileInfo(file).path()) ||
        !g_key_file_save_to_file(entry.get(), name.constData(), &error)) {
        // Ownership of error is taken only on this path; on success GLib leaves error null.
        const GPointer<GError> failure(error);
        *why = QStringLiteral("未能写入 %1：%2")
                   .arg(file, failure ? QString::fromUtf8(failure->message)
                                      : QStringLiteral("无法创建文件夹"));
        return false;
    }
    return true;
}
