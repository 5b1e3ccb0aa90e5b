/*
 * Plays sound files without waiting. playAsync builds a playbin whose video goes to a fakesink and
 * hooks a synchronous handler onto its bus. That handler runs on whichever thread posts to the
 * bus, and passes an end of stream or an error to finish. finish lets only its first call through
 * and queues the teardown onto the application object's thread, where the handler is unhooked, the
 * pipeline stopped and freed, and g_active lowered. g_active thus counts playbacks started and not
 * yet torn down.
 */
#include "SoundPlayer.h"

#include "GStreamer.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMetaObject>
#include <QUrl>
#include <atomic>

namespace {

// Touched on the user-interface thread only.
int g_active = 0;

// One sound under way, freed by the queued teardown; `ended` lets one teardown through where an
// end of stream and an error, or a failed start and a message, both arrive.
struct Playback {
    GstElement *pipeline;
    std::atomic<bool> ended{false};
};

// Stops and frees the playback on the user-interface thread, once.
void finish(Playback *playback)
{
    // exchange returns the old value, so every call after the first returns here.
    if (playback->ended.exchange(true))
        return;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [playback] {
            const GStreamer *gst = GStreamer::load();
            GstBus *bus = gst->element_get_bus(playback->pipeline);
            // Unhooked before `playback` is deleted, so no later message reaches freed memory.
            gst->bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
            gst->object_unref(bus);
            gst->element_set_state(playback->pipeline, GST_STATE_NULL);
            gst->object_unref(playback->pipeline);
            delete playback;
            --g_active;
        },
        Qt::QueuedConnection);
}

// Called on whichever thread posts the message.
GstBusSyncReply onBusMessage(GstBus *, GstMessage *message, gpointer data)
{
    const GstMessageType type = GST_MESSAGE_TYPE(message);
    if (type == GST_MESSAGE_EOS || type == GST_MESSAGE_ERROR)
        finish(static_cast<Playback *>(data));
    GStreamer::load()->mini_object_unref(GST_MINI_OBJECT_CAST(message));
    // A sync handler that drops a message owns it, hence the unref just above.
    return GST_BUS_DROP;
}

} // namespace

bool SoundPlayer::playAsync(const QString &path)
{
    const GStreamer *gst = GStreamer::load();
    if (!QCoreApplication::instance() || !gst || !gst->init_check(nullptr, nullptr, nullptr))
        return false;
    GstElement *pipeline = gst->element_factory_make("playbin", nullptr);
    if (!pipeline)
        return false;
    // Sound only: a file with pictures in it shows nothing.
    gst->object_set(pipeline, "video-sink", gst->element_factory_make("fakesink", nullptr),
                    nullptr);
    const QByteArray uri = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toEncoded();
    gst->object_set(pipeline, "uri", uri.constData(), nullptr);
    auto *playback = new Playback{pipeline};
    // Counted before the handler is hooked, since from then on finish may run and lower the count.
    ++g_active;
    GstBus *bus = gst->element_get_bus(pipeline);
    gst->bus_set_sync_handler(bus, onBusMessage, playback, nullptr);
    gst->object_unref(bus);
    if (gst->element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        // The teardown is queued, so a failed start still counts as active until it runs.
        finish(playback);
        return false;
    }
    return true;
}

int SoundPlayer::active()
{
    return g_active;
}
