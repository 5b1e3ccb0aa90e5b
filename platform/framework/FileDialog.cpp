#include "FileDialog.h"

#include <QFileDialog>
#include <algorithm>

namespace {

// "*.jpg" becomes "*.[jJ][pP][gG]": file systems and the desktop's dialogs match names with
// regard to case, and pictures come as photo.Jpg as often as SHOT.PNG.
QString anyCase(const QString &pattern)
{
    QString glob;
    for (const QChar c : pattern) {
        if (c.toLower() != c.toUpper())
            glob += QLatin1Char('[') + c.toLower() + c.toUpper() + QLatin1Char(']');
        else
            glob += c;
    }
    return glob;
}

bool isPattern(const QString &name)
{
    return name.contains(QLatin1Char('*')) || name.contains(QLatin1Char('?'));
}

// The extension a bare name takes under `nameFilter` ("PNG files (*.png *.[pP][nN][gG])", or a
// pattern the user typed, "x?.bmp"): its first pattern's, when that is plain; empty for "*.*".
QString extensionOf(const QString &nameFilter)
{
    QString patterns = nameFilter;
    if (const qsizetype open = patterns.lastIndexOf(QLatin1Char('('));
        open >= 0 && patterns.endsWith(QLatin1Char(')')))
        patterns = patterns.mid(open + 1).chopped(1);
    const QString first = patterns.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
    const QString extension = first.section(QLatin1Char('.'), -1);
    if (!first.contains(QLatin1Char('.')) || extension.isEmpty() ||
        !std::all_of(extension.begin(), extension.end(),
                     [](QChar c) { return c.isLetterOrNumber(); }))
        return {};
    return extension.toLower();
}

} // namespace

QStringList FileDialog::nameFilters(const QString &filter)
{
    QStringList filters;
    const QStringList parts = filter.split('|');
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty())
            break;
        // Each pattern plain first: the file dialog gives a name the first one's extension when
        // the file type changes.
        QStringList patterns;
        for (const QString &pattern : parts[i + 1].split(';', Qt::SkipEmptyParts))
            patterns << pattern.toLower() << anyCase(pattern);
        patterns.removeDuplicates();
        filters << QStringLiteral("%1 (%2)").arg(parts[i], patterns.join(' '));
    }
    return filters;
}

QString FileDialog::getOpenFileName(QWidget *owner, const QString &filter)
{
    QFileDialog dialog(owner);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(nameFilters(filter));
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
}

QString FileDialog::getSaveFileName(QWidget *owner, const QString &filter,
                                    const QString &defaultSuffix, const QString &initialName,
                                    const QString &title)
{
    QFileDialog dialog(owner);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    if (!title.isEmpty())
        dialog.setWindowTitle(title);
    const QStringList filters = nameFilters(filter);
    dialog.setNameFilters(filters);
    // The file type chosen decides the extension of a name typed without one (the dialog itself
    // changes the one shown when the type changes).
    dialog.setDefaultSuffix(defaultSuffix);
    const auto useFilter = [&dialog](const QString &nameFilter) {
        if (const QString extension = extensionOf(nameFilter); !extension.isEmpty())
            dialog.setDefaultSuffix(extension);
    };
    // (The signal gives the type as shown, whose details are hidden: its patterns are asked.)
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                     [&] { useFilter(dialog.selectedNameFilter()); });
    // The type offered first is the proposed name's, else that of `defaultSuffix`.
    const QString proposed = QFileInfo(initialName).suffix();
    for (const QString &wanted : {proposed, defaultSuffix}) {
        const auto type = std::find_if(filters.begin(), filters.end(), [&](const QString &f) {
            return !wanted.isEmpty() && extensionOf(f).compare(wanted, Qt::CaseInsensitive) == 0;
        });
        if (type != filters.end()) {
            dialog.selectNameFilter(*type);
            useFilter(*type);
            break;
        }
    }
    if (!initialName.isEmpty())
        dialog.selectFile(initialName);
    while (dialog.exec() == QDialog::Accepted) {
        const QFileInfo chosen(dialog.selectedFiles().value(0));
        if (!isPattern(chosen.fileName()))
            return chosen.filePath();
        // A name with wildcards (the proposed "*.bmp" among them) is a filter for the listing,
        // never a file to write: the dialog stays, showing what matches.
        const QString pattern = chosen.fileName();
        dialog.setDirectory(chosen.path());
        dialog.setNameFilters(QStringList{pattern} + filters);
        dialog.selectNameFilter(pattern);
        useFilter(pattern);
        dialog.selectFile(pattern);
    }
    return {};
}
