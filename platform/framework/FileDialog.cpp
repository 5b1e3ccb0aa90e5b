#include "FileDialog.h"

#include <QFileDialog>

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

} // namespace

QStringList FileDialog::nameFilters(const QString &filter)
{
    QStringList filters;
    const QStringList parts = filter.split('|');
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty())
            break;
        QStringList patterns;
        for (const QString &pattern : parts[i + 1].split(';', Qt::SkipEmptyParts))
            patterns << anyCase(pattern);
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
    dialog.setDefaultSuffix(defaultSuffix);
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
        dialog.selectFile(pattern);
    }
    return {};
}
