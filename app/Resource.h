/*
 * Gives fixed numbers to the main resource, the strings, the status-bar panes and the commands, so
 * that the code and the resource data name each entry by the same number. No two identifiers here
 * share a value, so a new one needs a number that no line here takes.
 */
#pragma once

// Command, control and resource identifiers shared by the code and the resource data.

// Resources
inline constexpr unsigned IDR_MAINFRAME = 128; // menu, accelerators, toolbar, icon, document string

// Strings
inline constexpr unsigned AFX_IDS_APP_TITLE = 57344;
inline constexpr unsigned AFX_IDS_IDLEMESSAGE = 57345;
inline constexpr unsigned AFX_IDS_UNTITLED = 61443;

// Status-bar panes
inline constexpr unsigned ID_SEPARATOR = 0;
// 60000 and the 59137 to 59139 of the panes below fall outside every command range in this list,
// so a pane's number never also names a command.
inline constexpr unsigned ID_INDICATOR_IMAGESIZE = 60000;
inline constexpr unsigned ID_INDICATOR_CAPS = 59137;
inline constexpr unsigned ID_INDICATOR_NUM = 59138;
inline constexpr unsigned ID_INDICATOR_SCRL = 59139;

// Commands
inline constexpr unsigned ID_FILE_NEW = 57600;
// File commands count up from 57600 and leave 57602 and 57605 unused; the edit, app and pane
// commands follow further up, and the view commands sit at 59392 and 59393.
inline constexpr unsigned ID_FILE_OPEN = 57601;
inline constexpr unsigned ID_FILE_SAVE = 57603;
inline constexpr unsigned ID_FILE_SAVE_AS = 57604;
inline constexpr unsigned ID_FILE_PRINT_SETUP = 57606;
inline constexpr unsigned ID_FILE_PRINT = 57607;
inline constexpr unsigned ID_FILE_PRINT_DIRECT = 57608;
inline constexpr unsigned ID_FILE_PRINT_PREVIEW = 57609;
inline constexpr unsigned ID_FILE_MRU_FILE1 = 57616;
inline constexpr unsigned ID_EDIT_COPY = 57634;
inline constexpr unsigned ID_EDIT_CUT = 57635;
inline constexpr unsigned ID_EDIT_PASTE = 57637;
inline constexpr unsigned ID_EDIT_UNDO = 57643;
inline constexpr unsigned ID_APP_ABOUT = 57664;
inline constexpr unsigned ID_APP_EXIT = 57665;
inline constexpr unsigned ID_NEXT_PANE = 57680;
inline constexpr unsigned ID_PREV_PANE = 57681;
inline constexpr unsigned ID_VIEW_TOOLBAR = 59392;
inline constexpr unsigned ID_VIEW_STATUS_BAR = 59393;
// The capture, image and marking commands use 32775 to 32849, well apart from the 57600 to 59393
// above; 32778 and 32779, 32785 to 32799, 32806 and 32807, 32809, and 32821 to 32829 are still
// free.
inline constexpr unsigned ID_CAPTURE_REGION = 32775;
inline constexpr unsigned ID_CAPTURE_DESKTOP = 32776;
inline constexpr unsigned ID_CAPTURE_WINDOW = 32777;
inline constexpr unsigned ID_IMAGE_RESIZE = 32780;
inline constexpr unsigned ID_IMAGE_ROTATE_LEFT = 32781;
inline constexpr unsigned ID_IMAGE_ROTATE_RIGHT = 32782;
inline constexpr unsigned ID_IMAGE_FLIP_VERTICAL = 32783;
inline constexpr unsigned ID_IMAGE_FLIP_HORIZONTAL = 32784;
// Beyond the original commands.
inline constexpr unsigned ID_EDIT_REDO = 32800;
inline constexpr unsigned ID_IMAGE_OCR = 32801;
// 抓图, after a separator: the last region again, and pinning pictures on the screen.
inline constexpr unsigned ID_CAPTURE_LAST_REGION = 32802;
inline constexpr unsigned ID_CAPTURE_PIN = 32803;
inline constexpr unsigned ID_CAPTURE_REGION_PIN = 32804;
// 抓图, after another separator: quick capture in place.
inline constexpr unsigned ID_CAPTURE_QUICK = 32808;
// 视图, after a separator: the settings dialog.
inline constexpr unsigned ID_VIEW_OPTIONS = 32805;
// 标注: the editing tools and their options.
inline constexpr unsigned ID_MARK_SELECT = 32810;
// The tools run unbroken from 32810 to 32820, one number each.
inline constexpr unsigned ID_MARK_RECTANGLE = 32811;
inline constexpr unsigned ID_MARK_ELLIPSE = 32812;
inline constexpr unsigned ID_MARK_LINE = 32813;
inline constexpr unsigned ID_MARK_ARROW = 32814;
inline constexpr unsigned ID_MARK_PEN = 32815;
inline constexpr unsigned ID_MARK_HIGHLIGHTER = 32816;
inline constexpr unsigned ID_MARK_TEXT = 32817;
inline constexpr unsigned ID_MARK_NUMBER = 32818;
inline constexpr unsigned ID_MARK_MOSAIC = 32819;
inline constexpr unsigned ID_MARK_CROP = 32820;
// The tool options run unbroken from 32830 to 32849: cover, four BLOCK_ entries, fill, three
// widths, colour, six colours, delete and three font entries, twenty numbers in all.
inline constexpr unsigned ID_MARK_COVER = 32830;
inline constexpr unsigned ID_MARK_BLOCK_12 = 32831;
inline constexpr unsigned ID_MARK_BLOCK_16 = 32832;
inline constexpr unsigned ID_MARK_BLOCK_24 = 32833;
inline constexpr unsigned ID_MARK_BLOCK_32 = 32834;
inline constexpr unsigned ID_MARK_FILL = 32835;
inline constexpr unsigned ID_MARK_WIDTH_2 = 32836;
inline constexpr unsigned ID_MARK_WIDTH_4 = 32837;
inline constexpr unsigned ID_MARK_WIDTH_8 = 32838;
inline constexpr unsigned ID_MARK_COLOUR = 32839;
inline constexpr unsigned ID_MARK_RED = 32840;
inline constexpr unsigned ID_MARK_YELLOW = 32841;
inline constexpr unsigned ID_MARK_GREEN = 32842;
inline constexpr unsigned ID_MARK_BLUE = 32843;
inline constexpr unsigned ID_MARK_BLACK = 32844;
inline constexpr unsigned ID_MARK_WHITE = 32845;
inline constexpr unsigned ID_MARK_DELETE = 32846;
inline constexpr unsigned ID_MARK_FONT_16 = 32847;
inline constexpr unsigned ID_MARK_FONT_24 = 32848;
inline constexpr unsigned ID_MARK_FONT_36 = 32849;
