/*
 * Wraps a GStreamer playbin whose video and audio end in fakesinks, answering with
 * DirectShow-style results; Create returns null until GStreamer is initialised. RenderFile
 * prerolls a regular file and leaves the graph stopped. Run, Pause and Stop set the pipeline state
 * and record it in m_target, which GetState reports while a change is pending and
 * WaitForCompletion requires to be running.
 */
#include "PlaybackGraph.h"

#include "GStreamer.h"

#include <climits>
#include <cwchar>
#include <string>

namespace {

// How long rendering may take to open the file and decode its first frame.
constexpr GstClockTime kRenderTimeout = 10 * GST_SECOND;

// Failure becomes E_FAIL, a change still in progress S_FALSE, and success or no-preroll S_OK.
HRESULT resultOf(GstStateChangeReturn change)
{
    switch (change) {
    case GST_STATE_CHANGE_FAILURE:
        return E_FAIL;
    case GST_STATE_CHANGE_ASYNC:
        return S_FALSE;
    default:
        return S_OK;
    }
}

} // namespace

std::unique_ptr<PlaybackGraph> PlaybackGraph::Create()
{
    const GStreamer *gst = GStreamer::load();
    if (!gst || !gst->is_initialized())
        return nullptr;
    GstElement *playbin = gst->element_factory_make("playbin", nullptr);
    if (!playbin)
        return nullptr;
    // Frames and sound are decoded and then dropped by the fakesinks; a missing factory releases
    // the playbin before returning null.
    for (const char *property : {"video-sink", "audio-sink"}) {
        GstElement *sink = gst->element_factory_make("fakesink", nullptr);
        if (!sink) {
            gst->object_unref(playbin);
            return nullptr;
        }
        // At the file's own pace, as a playback on screen would go.
        gst->object_set(sink, "sync", TRUE, nullptr);
        gst->object_set(playbin, property, sink, nullptr);
    }
    return std::unique_ptr<PlaybackGraph>(new PlaybackGraph(*gst, playbin));
}

PlaybackGraph::PlaybackGraph(const GStreamer &gst, GstElement *playbin)
    : m_gst(gst), m_playbin(playbin)
{
}

PlaybackGraph::~PlaybackGraph()
{
    m_gst.element_set_state(m_playbin, GST_STATE_NULL);
    m_gst.object_unref(m_playbin);
}

HRESULT PlaybackGraph::RenderFile(const wchar_t *fileName)
{
    // Leaves room for the longest multibyte form of each wide character plus the terminator;
    // wcstombs returns -1 on an unconvertible character, and an empty name is refused too.
    std::string path(std::wcslen(fileName) * MB_LEN_MAX + 1, '\0');
    const size_t length = std::wcstombs(path.data(), fileName, path.size());
    if (length == 0 || length == size_t(-1))
        return E_FAIL;
    path.resize(length);
    // Only a regular file: opening a pipe or a device could block for good.
    if (!g_file_test(path.c_str(), G_FILE_TEST_IS_REGULAR))
        return E_FAIL;
    gchar *uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    if (!uri)
        return E_FAIL;
    // Reset to NULL before the uri changes, dropping any file opened earlier.
    m_gst.element_set_state(m_playbin, GST_STATE_NULL);
    m_gst.object_set(m_playbin, "uri", uri, nullptr);
    g_free(uri);
    // The file is rendered once its first frame has been decoded; the graph then stops.
    bool rendered =
        m_gst.element_set_state(m_playbin, GST_STATE_PAUSED) != GST_STATE_CHANGE_FAILURE;
    // PAUSED prerolls the first frame; only SUCCESS counts, so a change still ASYNC after
    // kRenderTimeout fails the render.
    rendered = rendered && m_gst.element_get_state(m_playbin, nullptr, nullptr, kRenderTimeout) ==
                               GST_STATE_CHANGE_SUCCESS;
    // A rendered graph rests in READY, which GetState reports as State_Stopped; a failed one
    // returns to NULL.
    m_gst.element_set_state(m_playbin, rendered ? GST_STATE_READY : GST_STATE_NULL);
    FlushEvents();
    m_target = State_Stopped;
    return rendered ? S_OK : E_FAIL;
}

HRESULT PlaybackGraph::ChangeState(int state)
{
    return resultOf(m_gst.element_set_state(m_playbin, GstState(state)));
}

HRESULT PlaybackGraph::Run()
{
    const HRESULT hr = ChangeState(GST_STATE_PLAYING);
    if (!FAILED(hr))
        m_target = State_Running;
    return hr;
}

HRESULT PlaybackGraph::Pause()
{
    const HRESULT hr = ChangeState(GST_STATE_PAUSED);
    if (!FAILED(hr))
        m_target = State_Paused;
    return hr;
}

HRESULT PlaybackGraph::Stop()
{
    const HRESULT hr = ChangeState(GST_STATE_READY);
    FlushEvents();
    m_target = State_Stopped;
    return hr;
}

HRESULT PlaybackGraph::GetState(long msTimeout, OAFilterState *state)
{
    GstState current = GST_STATE_NULL;
    // A negative timeout waits without limit; otherwise milliseconds become nanoseconds, so 250
    // gives 250,000,000.
    const GstClockTime timeout = msTimeout < 0 ? GST_CLOCK_TIME_NONE : msTimeout * GST_MSECOND;
    switch (m_gst.element_get_state(m_playbin, &current, nullptr, timeout)) {
    case GST_STATE_CHANGE_FAILURE:
        return E_FAIL;
    case GST_STATE_CHANGE_ASYNC:
        *state = m_target;
        return VFW_S_STATE_INTERMEDIATE;
    default:
        *state = current == GST_STATE_PLAYING  ? State_Running
                 : current == GST_STATE_PAUSED ? State_Paused
                                               : State_Stopped;
        return S_OK;
    }
}

HRESULT PlaybackGraph::WaitForCompletion(long msTimeout, long *eventCode)
{
    // Only a graph last asked to run can complete; after Pause or Stop the wait returns
    // VFW_E_WRONG_STATE.
    if (m_target != State_Running)
        return VFW_E_WRONG_STATE;
    GstBus *bus = m_gst.element_get_bus(m_playbin);
    GstMessage *message = m_gst.bus_timed_pop_filtered(
        bus, msTimeout < 0 ? GST_CLOCK_TIME_NONE : msTimeout * GST_MSECOND,
        GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    m_gst.object_unref(bus);
    // A timeout with neither end of stream nor error gives E_ABORT.
    if (!message)
        return E_ABORT;
    *eventCode = GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS ? EC_COMPLETE : EC_ERRORABORT;
    m_gst.mini_object_unref(GST_MINI_OBJECT_CAST(message));
    return S_OK;
}

// Messages of a playback that has stopped say nothing about the next one.
void PlaybackGraph::FlushEvents()
{
    GstBus *bus = m_gst.element_get_bus(m_playbin);
    // Setting flushing drops every queued message; clearing it at once lets the bus take new ones.
    m_gst.bus_set_flushing(bus, TRUE);
    m_gst.bus_set_flushing(bus, FALSE);
    m_gst.object_unref(bus);
}
