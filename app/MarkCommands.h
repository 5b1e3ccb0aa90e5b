/*
 * Defines the id ranges that mark the annotation commands, and tables that pair the option
 * commands with their block sizes, widths, font sizes and colours.
 */
#pragma once

#include "Resource.h"

#include <QRgb>
#include <utility>

// The commands of 标注: the editing tools, and the options of new marks with what each stands for.

inline bool markCommand(unsigned id)
{
    // Relies on the mark command ids running contiguously, with the font sizes last.
    return id >= ID_MARK_SELECT && id <= ID_MARK_FONT_36;
}

inline bool toolCommand(unsigned id)
{
    return id >= ID_MARK_SELECT && id <= ID_MARK_CROP;
}

inline constexpr std::pair<unsigned, int> kBlocks[] = {
    {ID_MARK_BLOCK_12, 12}, {ID_MARK_BLOCK_16, 16}, {ID_MARK_BLOCK_24, 24}, {ID_MARK_BLOCK_32, 32}};
inline constexpr std::pair<unsigned, int> kWidths[] = {
    {ID_MARK_WIDTH_2, 2}, {ID_MARK_WIDTH_4, 4}, {ID_MARK_WIDTH_8, 8}};
inline constexpr std::pair<unsigned, int> kFontSizes[] = {
    {ID_MARK_FONT_16, 16}, {ID_MARK_FONT_24, 24}, {ID_MARK_FONT_36, 36}};
inline constexpr std::pair<unsigned, QRgb> kColours[] = {
    {ID_MARK_RED, qRgb(255, 0, 0)},   {ID_MARK_YELLOW, qRgb(255, 220, 0)},
    {ID_MARK_GREEN, qRgb(0, 170, 0)}, {ID_MARK_BLUE, qRgb(0, 90, 255)},
    {ID_MARK_BLACK, qRgb(0, 0, 0)},   {ID_MARK_WHITE, qRgb(255, 255, 255)}};
