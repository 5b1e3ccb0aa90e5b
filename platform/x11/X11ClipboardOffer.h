#pragma once

#include "platform/desktop/ClipboardOffer.h"

#include <QAbstractNativeEventFilter>
#include <xcb/xcb.h>

// The clipboard's offer on X11, asked of the program that holds it without waiting for it: a
// question (ConvertSelection) goes out at once and its answer comes as an event to a window of
// ours, a large one in parts (INCR). A holder that never answers leaves its question open: it
// offers no picture meanwhile, and the next change of the clipboard asks anew. Our own copy is
// asked of Qt, which has it at hand.
class X11ClipboardOffer : public ClipboardOffer, public QAbstractNativeEventFilter {
public:
    X11ClipboardOffer(xcb_connection_t *connection, QObject *parent);
    ~X11ClipboardOffer() override;

    void ask() override;
    void fetch() override;
    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override;

private:
    enum class Question { None, Types, Files, Content };
    // Asks the holder for the clipboard as `type` (a MIME type, or "TARGETS").
    void request(Question question, const QString &type);
    // The property the holder wrote for us, taken (and deleted, which asks for the next part).
    void take();
    // The whole answer to the open question; empty when the holder refused.
    void answered(const QByteArray &data);

    xcb_connection_t *m_connection;
    xcb_window_t m_window = XCB_WINDOW_NONE;
    xcb_atom_t m_clipboard, m_property, m_incr;
    Question m_question = Question::None;
    xcb_atom_t m_target = XCB_ATOM_NONE; // what the open question asked for
    QString m_offered;                   // the type to paste from, as the holder said
    bool m_inParts = false;              // an answer comes in parts
    QByteArray m_parts;
};
