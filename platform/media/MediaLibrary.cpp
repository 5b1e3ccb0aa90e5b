/*
 * Counts, per thread, the Initialize calls that found GStreamer ready: S_OK on the thread's first,
 * S_FALSE after. Uninitialize never goes below zero.
 */
#include "MediaLibrary.h"

#include "GStreamer.h"

namespace {
thread_local int initCount = 0;
}

HRESULT MediaLibrary::Initialize()
{
    const GStreamer *gst = GStreamer::load();
    if (!gst || !gst->init_check(nullptr, nullptr, nullptr))
        return E_FAIL;
    return ++initCount == 1 ? S_OK : S_FALSE;
}

void MediaLibrary::Uninitialize()
{
    if (initCount > 0)
        --initCount;
}

int MediaLibrary::InitCount()
{
    return initCount;
}
