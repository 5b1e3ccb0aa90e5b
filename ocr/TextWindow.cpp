/*
 * Builds the dialog and starts the reading in its constructor; the recogniser's progress and
 * result arrive on the interface's thread. Show() fills the text and status, enables copying and
 * emits the word boxes. Its copy of the shared flag lets done() and the destructor stop the
 * reading. SelectWord() relies on the word offsets Show() kept, which match the text it set.
 */
#include "TextWindow.h"

#include <QClipboard>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTextCursor>
#include <QVBoxLayout>

TextWindow::TextWindow(QWidget *parent, TextRecognizer &recognizer, const QImage &picture,
                       std::optional<QPoint> origin)
    : QDialog(parent), m_text(new QPlainTextEdit(this)), m_progress(new QProgressBar(this)),
      m_status(new QLabel(this)), m_origin(origin),
      m_cancel(std::make_shared<std::atomic<bool>>(false))
{
    setWindowTitle(QStringLiteral("识别文字"));
    setAttribute(Qt::WA_DeleteOnClose);
    m_text->setPlaceholderText(QStringLiteral("正在识别……"));
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    auto *buttons = new QDialogButtonBox(this);
    m_copy = buttons->addButton(QStringLiteral("复制"), QDialogButtonBox::ActionRole);
    m_copyAll = buttons->addButton(QStringLiteral("全部复制"), QDialogButtonBox::ActionRole);
    QPushButton *close = buttons->addButton(QStringLiteral("关闭"), QDialogButtonBox::RejectRole);
    m_copy->setDefault(true);
    m_copy->setEnabled(false);
    m_copyAll->setEnabled(false);
    // The default button: Enter copies, and the window stays.
    connect(m_copy, &QPushButton::clicked, this, [this] { Copy(false); });
    connect(m_copyAll, &QPushButton::clicked, this, [this] { Copy(true); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_text);
    layout->addWidget(m_progress);
    layout->addWidget(m_status);
    layout->addWidget(buttons);
    // The status line appears only once the result says something is wrong or missing.
    m_status->hide();
    resize(480, 320);
    // With `this` as the receiver, neither callback runs once the window is deleted (it deletes
    // itself on close), so their captured `this` is never reached afterwards.
    recognizer.start(
        picture, this, [this](int percent) { m_progress->setValue(percent); },
        [this](const TextRecognizer::Result &result) { Show(result); }, m_cancel);
}

TextWindow::~TextWindow()
{
    // The recogniser keeps its own copy of the flag, so setting it here still reaches a reading
    // that outlives the window.
    m_cancel->store(true);
}

QString TextWindow::Text() const
{
    return m_text->toPlainText();
}

void TextWindow::Show(const TextRecognizer::Result &result)
{
    // Cleared even on failure, so IsReading() turns false whatever the outcome.
    m_reading = false;
    m_progress->hide();
    m_text->setPlaceholderText(QString());
    if (!result.failure.isEmpty()) {
        m_status->setText(QStringLiteral("无法识别文字：") + result.failure);
        m_status->show();
        return;
    }
    m_text->setPlainText(result.text);
    m_words = result.words;
    if (result.text.isEmpty()) {
        m_status->setText(QStringLiteral("图中没有识别出文字。"));
        m_status->show();
    } else if (!result.missing.isEmpty()) {
        m_status->setText(QStringLiteral("缺少语言数据，部分文字可能无法识别：请安装 ") +
                          result.missing.join(QStringLiteral("、")));
        m_status->show();
    }
    m_copy->setEnabled(!result.text.isEmpty());
    m_copyAll->setEnabled(!result.text.isEmpty());
    m_text->setFocus();
    if (m_origin) {
        QVector<QRect> boxes;
        for (const TextRecognizer::Word &word : m_words)
            boxes << word.box.translated(*m_origin);
        emit WordsFound(boxes);
    }
}

void TextWindow::SelectWord(int index)
{
    // Before any result m_words is empty, so every index is ignored.
    if (index < 0 || index >= m_words.size())
        return;
    QTextCursor cursor(m_text->document());
    // The offsets count characters of result.text, which setPlainText() keeps unchanged, so they
    // are document positions too.
    cursor.setPosition(int(m_words[index].start));
    cursor.setPosition(int(m_words[index].start + m_words[index].length), QTextCursor::KeepAnchor);
    m_text->setTextCursor(cursor);
    m_text->setFocus();
}

void TextWindow::Copy(bool all)
{
    // The selection, or everything when nothing is selected; as UTF-8 text.
    const QString selected = m_text->textCursor().selectedText().replace(QChar::ParagraphSeparator,
                                                                           QLatin1Char('\n'));
    // selectedText() ends lines with U+2029, turned back into newlines above.
    const QString text = all || selected.isEmpty() ? Text() : selected;
    auto *data = new QMimeData;
    data->setData(QStringLiteral("text/plain;charset=utf-8"), text.toUtf8());
    data->setText(text);
    QGuiApplication::clipboard()->setMimeData(data);
}

void TextWindow::done(int result)
{
    // Esc, 关闭 and any other close all pass through here, so each one stops the reading.
    m_cancel->store(true);
    if (m_origin)
        emit WordsFound({});
    QDialog::done(result);
}
