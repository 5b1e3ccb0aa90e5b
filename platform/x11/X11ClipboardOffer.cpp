/*
 * Reads the clipboard held by another program without blocking: each question is a
 * ConvertSelection to a hidden window of ours, and its answer comes back through Qt's native event
 * filter. The answer is either one property or a series of INCR parts that take() gathers.
 * answered() then acts on it according to the open question: the types lead to a chosen paste type
 * (and for a URI list a second, Files question), and content is emitted with arrived(). Only one
 * question is open at a time, since each request overwrites the question and target that the
 * filter matches against. When we own the clipboard, the base class answers instead.
 */
#include "X11ClipboardOffer.h"

#include "Xcb.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <utility>
#include <vector>

namespace {

// 2^30 bytes (1 GiB); gathered parts beyond this are thrown away and the answer counts as refused.
constexpr qsizetype kMaxAnswer = qsizetype(1) << 30;

} // namespace

X11ClipboardOffer::X11ClipboardOffer(xcb_connection_t *connection, QObject *parent)
    : ClipboardOffer(parent), m_connection(connection),
      m_clipboard(internAtom(connection, "CLIPBOARD")),
      m_property(internAtom(connection, "_ONDRAVA_CLIPBOARD")),
      m_incr(internAtom(connection, "INCR"))
{
    // It only receives the answers, and the parts of large ones.
    m_window = createPropertyWindow(connection);
    xcb_flush(connection);
    // The holder's answers arrive on Qt's connection, so this filter is the only way they reach
    // this object.
    QCoreApplication::instance()->installNativeEventFilter(this);
}

X11ClipboardOffer::~X11ClipboardOffer()
{
    QCoreApplication::instance()->removeNativeEventFilter(this);
    xcb_destroy_window(m_connection, m_window);
    xcb_flush(m_connection);
}

void X11ClipboardOffer::ask()
{
    // Cleared first, so a fetch() made before the types are known finds nothing and emits an empty
    // arrival.
    m_offered.clear();
    if (QGuiApplication::clipboard()->ownsClipboard()) {
        // No question is left open, so a late answer to an earlier question is dropped by the
        // filter.
        m_question = Question::None;
        return ClipboardOffer::ask();
    }
    // What the last holder offered is gone; the new one's is not known until it says.
    tell(false);
    request(Question::Types, QStringLiteral("TARGETS"));
}

void X11ClipboardOffer::fetch()
{
    if (QGuiApplication::clipboard()->ownsClipboard())
        return ClipboardOffer::fetch();
    if (m_offered.isEmpty())
        emit arrived({}, {}, {});
    else
        request(Question::Content, m_offered);
}

// Replaces any open question; m_target is what lets the filter tell this answer from an older one.
void X11ClipboardOffer::request(Question question, const QString &type)
{
    m_question = question;
    m_target = internAtom(m_connection, type.toLatin1().constData());
    // INCR state is reset so parts of an abandoned answer never join the new one.
    m_inParts = false;
    m_parts.clear();
    xcb_convert_selection(m_connection, m_window, m_clipboard, m_target, m_property,
                          XCB_CURRENT_TIME);
    xcb_flush(m_connection);
}

bool X11ClipboardOffer::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    // The high bit marks events sent with SendEvent, as a holder's SelectionNotify is; masking it
    // lets those match too.
    switch (event->response_type & 0x7f) {
    case XCB_SELECTION_NOTIFY: {
        const auto *notify = reinterpret_cast<const xcb_selection_notify_event_t *>(event);
        if (notify->requestor != m_window)
            return false;
        // An answer to a question no longer open (the clipboard changed since) is dropped.
        if (m_question == Question::None || notify->target != m_target)
            return true;
        // Property None means the holder could not convert; an empty answer counts as a refusal.
        if (notify->property == XCB_ATOM_NONE)
            answered({});
        else
            take();
        return true;
    }
    case XCB_PROPERTY_NOTIFY: {
        const auto *change = reinterpret_cast<const xcb_property_notify_event_t *>(event);
        if (change->window != m_window)
            return false;
        // take() deletes the property with each read, and those Delete notifications fail the
        // state check, so only the holder's new parts are read.
        if (m_inParts && change->atom == m_property && change->state == XCB_PROPERTY_NEW_VALUE)
            take();
        return true;
    }
    default:
        return false;
    }
}

void X11ClipboardOffer::take()
{
    // From the server, which has it: no wait for the holder.
    XcbReply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(m_connection,
                               xcb_get_property(m_connection, 1, m_window, m_property,
                                                XCB_GET_PROPERTY_TYPE_ANY, 0, UINT32_MAX / 4),
                               nullptr));
    xcb_flush(m_connection);
    if (!reply)
        return answered({});
    const QByteArray value(static_cast<const char *>(xcb_get_property_value(reply.get())),
                           xcb_get_property_value_length(reply.get()));
    // The INCR value is only a size bound, not data, so it is not kept.
    if (!m_inParts && reply->type == m_incr) {
        // Deleting the property asked for the first part.
        m_inParts = true;
        return;
    }
    if (!m_inParts)
        return answered(value);
    if (!value.isEmpty()) {
        m_parts += value;
        // More than the largest picture a bitmap holds, as BMP: a holder that never ends.
        if (m_parts.size() > kMaxAnswer) {
            m_inParts = false;
            m_parts.clear();
            answered({});
        }
        return;
    }
    // An empty part ends the answer.
    m_inParts = false;
    answered(std::exchange(m_parts, {}));
}

void X11ClipboardOffer::answered(const QByteArray &data)
{
    // The question is closed before dispatch; only the Types case reopens one, as Files.
    const Question question = std::exchange(m_question, Question::None);
    switch (question) {
    case Question::Types: {
        // Atoms, 32 bits each; their names from the server.
        const auto *atoms = reinterpret_cast<const xcb_atom_t *>(data.constData());
        // Every name request goes out before any reply is read, so all names cost one round trip;
        // atoms with no reply are skipped.
        std::vector<xcb_get_atom_name_cookie_t> cookies;
        for (qsizetype i = 0; i < data.size() / qsizetype(sizeof(xcb_atom_t)); ++i)
            cookies.push_back(xcb_get_atom_name(m_connection, atoms[i]));
        QStringList types;
        for (const xcb_get_atom_name_cookie_t cookie : cookies)
            if (XcbReply<xcb_get_atom_name_reply_t> name(
                    xcb_get_atom_name_reply(m_connection, cookie, nullptr));
                name)
                types << QString::fromLatin1(xcb_get_atom_name_name(name.get()),
                                             xcb_get_atom_name_name_length(name.get()));
        m_offered = pasteType(types);
        // A URI list offers a picture only if its content names one, so the list is fetched before
        // anything is told.
        if (m_offered == QLatin1String("text/uri-list"))
            return request(Question::Files, m_offered);
        return tell(!m_offered.isEmpty());
    }
    case Question::Files:
        if (!namesPicture(data))
            m_offered.clear();
        return tell(!m_offered.isEmpty());
    case Question::Content:
        emit arrived(data, m_offered, {});
        return;
    case Question::None:
        return;
    }
}
