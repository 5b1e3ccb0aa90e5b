/*
 * Holds the application's fixed resource data as compiled-in tables: command strings looked up by
 * id, the menu bar, the main toolbar, keyboard accelerators and the pixels of a target cursor
 * around its hot spot. Each accessor builds its table once, in a function-local static, on its
 * first call and returns a reference that stays valid for the rest of the program. Ids come from
 * app/Resource.h, and entries of {0, nullptr} carry neither a command nor text.
 */
#include "ResourceData.h"

#include "app/Resource.h"

#include <QHash>

namespace ResourceData {

QString string(unsigned id)
{
    // Parts of a string are separated by '\n', in the layout of MFC string resources: for a
    // command, the longer prompt comes first and the short name after the newline, and
    // IDR_MAINFRAME holds several parts, some of them empty.
    static const QHash<unsigned, const char *> table = {
        {IDR_MAINFRAME, "Ondrava\n\nOndrava\n\n\n图形文件\n图形文件"},
        {AFX_IDS_APP_TITLE, "Marvu抓图助手"},
        {AFX_IDS_IDLEMESSAGE, "就绪"},
        {AFX_IDS_UNTITLED, "Untitled"},
        {ID_INDICATOR_IMAGESIZE, "没有数据　　"},
        {ID_INDICATOR_CAPS, "CAP"},
        {ID_INDICATOR_NUM, "NUM"},
        {ID_INDICATOR_SCRL, "SCRL"},
        {ID_FILE_NEW, "新建\n新建"},
        {ID_FILE_OPEN, "打开\n打开"},
        {ID_FILE_SAVE, "保存\n保存"},
        {ID_FILE_SAVE_AS, "用新名称保存活动文档\n另存为"},
        {ID_FILE_PRINT, "打印\n打印"},
        {ID_FILE_PRINT_PREVIEW, "显示整页\n打印预览"},
        {ID_FILE_PRINT_SETUP, "更改打印机选项和打印选项\n打印设置"},
        {ID_FILE_MRU_FILE1, "打开此文档"},
        {ID_APP_EXIT, "退出应用程序；提示保存文档\n退出"},
        {ID_EDIT_COPY, "拷贝\n拷贝"},
        {ID_EDIT_UNDO, "撤销上一步操作\n撤销"},
        {ID_EDIT_PASTE, "粘贴剪贴板上的图片：没有图像时作为图像，否则作为可移动的标注\n粘贴"},
        {ID_EDIT_REDO, "重做上一步撤销的操作\n重做"},
        {ID_VIEW_TOOLBAR, "显示或隐藏工具栏\n切换工具栏"},
        {ID_VIEW_STATUS_BAR, "显示或隐藏状态栏\n切换状态栏"},
        {ID_CAPTURE_REGION, "抓取区域 (Control + Shift + 0)\n抓取区域"},
        {ID_CAPTURE_WINDOW, "抓取顶层窗口 (Control + Shift + 9)\n抓取顶层窗口"},
        {ID_CAPTURE_DESKTOP, "抓取桌面 (Control + Shift + 8)\n抓取桌面"},
        {ID_IMAGE_RESIZE, "调整图片的大小\n调整大小"},
        {ID_IMAGE_ROTATE_LEFT, "向左旋转\n向左旋转"},
        {ID_IMAGE_ROTATE_RIGHT, "向右旋转\n向右旋转"},
        {ID_IMAGE_FLIP_VERTICAL, "垂直翻转\n垂直翻转"},
        {ID_IMAGE_FLIP_HORIZONTAL, "水平翻转\n水平翻转"},
        {ID_APP_ABOUT, "关于\n关于"},
        {ID_CAPTURE_LAST_REGION, "不再选择，按上次选择的区域抓取\n上次区域"},
        {ID_CAPTURE_PIN, "把图像（连同标注）贴在屏幕上，位于其他窗口之上\n贴到屏幕"},
        {ID_CAPTURE_REGION_PIN,
         "抓取区域并把它贴在原处的屏幕上 (Control + Shift + 7)\n抓取区域并贴图"},
        {ID_CAPTURE_QUICK,
         "在屏幕上就地选择、标注并复制，不经过主窗口 (Control + Alt + A)\n快速抓图"},
        {ID_VIEW_OPTIONS, "选择热键、抓图后的操作、保存位置和抓取内容\n选项"},
        {ID_IMAGE_OCR, "识别图中的文字（选中标注时只识别其范围），可复制为文本\n识别文字"},
        {ID_MARK_SELECT, "选择标注：单击选中，拖动移动，Delete 删除\n选择 (V)"},
        {ID_MARK_RECTANGLE, "画矩形；按住 Shift 画正方形\n矩形 (R)"},
        {ID_MARK_ELLIPSE, "画椭圆；按住 Shift 画圆\n椭圆 (E)"},
        {ID_MARK_LINE, "画直线；按住 Shift 取 45° 的倍数\n直线 (L)"},
        {ID_MARK_ARROW, "画箭头；按住 Shift 取 45° 的倍数\n箭头 (A)"},
        {ID_MARK_PEN, "随手画\n画笔 (P)"},
        {ID_MARK_HIGHLIGHTER, "半透明地突出显示，下面的文字仍清晰可读\n荧光笔 (H)"},
        {ID_MARK_TEXT, "单击处输入文字，Enter 完成\n文字 (T)"},
        {ID_MARK_NUMBER, "单击处放一个带圈的序号 1、2、3……\n序号 (N)"},
        {ID_MARK_DELETE, "删除选中的标注\n删除"},
        {ID_MARK_COLOUR, "为标注选择其他颜色\n颜色"},
        {ID_MARK_RED, "红色\n红色"},
        {ID_MARK_YELLOW, "黄色\n黄色"},
        {ID_MARK_GREEN, "绿色\n绿色"},
        {ID_MARK_BLUE, "蓝色\n蓝色"},
        {ID_MARK_BLACK, "黑色\n黑色"},
        {ID_MARK_WHITE, "白色\n白色"},
        {ID_MARK_WIDTH_2, "线宽 2 像素\n细"},
        {ID_MARK_WIDTH_4, "线宽 4 像素\n中"},
        {ID_MARK_WIDTH_8, "线宽 8 像素\n粗"},
        {ID_MARK_FILL, "矩形和椭圆画成实心\n填充"},
        {ID_MARK_FONT_16, "文字 16 像素高\n小字"},
        {ID_MARK_FONT_24, "文字 24 像素高\n中字"},
        {ID_MARK_FONT_36, "文字 36 像素高\n大字"},
        {ID_MARK_MOSAIC, "马赛克：拖出区域，将其打成马赛克\n马赛克 (M)"},
        {ID_MARK_CROP, "裁剪：拖出区域，只保留该区域\n裁剪 (C)"},
        {ID_MARK_COVER, "用纯黑遮盖区域，而不是打马赛克\n遮盖"},
        {ID_MARK_BLOCK_12, "马赛克块的边长为 12 像素\n12 像素"},
        {ID_MARK_BLOCK_16, "马赛克块的边长为 16 像素\n16 像素"},
        {ID_MARK_BLOCK_24, "马赛克块的边长为 24 像素\n24 像素"},
        {ID_MARK_BLOCK_32, "马赛克块的边长为 32 像素\n32 像素"},
    };
    // value() gives nullptr for an id missing from the table, so an unknown id yields an empty
    // QString rather than failing.
    const char *text = table.value(id);
    return text ? QString::fromUtf8(text) : QString();
}

const std::vector<Popup> &menu()
{
    // Each popup is a title and its items in order. As menu text is written for Qt and MFC, '&'
    // marks the mnemonic letter and the text after '\t' is the shortcut shown at the right. That
    // text is display only; no key is bound here.
    static const std::vector<Popup> bar = {
        {"文件(&A)",
         {{ID_FILE_OPEN, "打开(&O)...\tCtrl+O"},
          {ID_FILE_SAVE, "保存(&S)\tCtrl+S"},
          {ID_FILE_SAVE_AS, "另存为(&A)..."},
          {0, nullptr},
          {ID_FILE_PRINT, "打印(&P)...\tCtrl+P"},
          {ID_FILE_PRINT_PREVIEW, "打印预览(&V)"},
          {ID_FILE_PRINT_SETUP, "打印设置(&R)..."},
          {0, nullptr},
          {ID_FILE_MRU_FILE1, "最近的文件"},
          {0, nullptr},
          {ID_APP_EXIT, "退出(&X)"}}},
        {"编辑(&E)",
         {{ID_EDIT_UNDO, "撤销(&U)\tCtrl+Z"},
          {ID_EDIT_REDO, "重做(&R)\tCtrl+Y"},
          {0, nullptr},
          {ID_EDIT_COPY, "复制(&C)\tCtrl+C"},
          {ID_EDIT_PASTE, "粘贴(&P)\tCtrl+V"}}},
        {"视图(&V)",
         {{ID_VIEW_TOOLBAR, "工具栏(&T)"},
          {ID_VIEW_STATUS_BAR, "状态栏(&S)"},
          {0, nullptr},
          {ID_VIEW_OPTIONS, "选项(&O)…"}}},
        {"抓图(&S)",
         {{ID_CAPTURE_REGION, "区域\t(Ctrl+Shif+0)"},
          {ID_CAPTURE_WINDOW, "顶层窗口\t(Ctrl+Shif+9)"},
          {ID_CAPTURE_DESKTOP, "桌面\t(Ctrl+Shif+8)"},
          {0, nullptr},
          {ID_CAPTURE_LAST_REGION, "上次区域"},
          {ID_CAPTURE_PIN, "贴到屏幕"},
          {ID_CAPTURE_REGION_PIN, "抓取区域并贴图\t(Ctrl+Shift+7)"},
          {0, nullptr},
          {ID_CAPTURE_QUICK, "快速抓图\t(Ctrl+Alt+A)"}}},
        {"图像处理(&I)",
         {{ID_IMAGE_RESIZE, "调整大小(&R)"},
          {0, nullptr},
          {ID_IMAGE_ROTATE_LEFT, "向左旋转(&L)"},
          {ID_IMAGE_ROTATE_RIGHT, "向右旋转(&R)"},
          {0, nullptr},
          {ID_IMAGE_FLIP_VERTICAL, "垂直翻转(&V)"},
          {ID_IMAGE_FLIP_HORIZONTAL, "水平翻转(&H)"},
          {0, nullptr},
          {ID_IMAGE_OCR, "识别文字(&O)"}}},
        {"标注(&M)",
         {{ID_MARK_SELECT, "选择(&S)\tV"},
          {0, nullptr},
          {ID_MARK_RECTANGLE, "矩形(&R)\tR"},
          {ID_MARK_ELLIPSE, "椭圆(&E)\tE"},
          {ID_MARK_LINE, "直线(&L)\tL"},
          {ID_MARK_ARROW, "箭头(&A)\tA"},
          {ID_MARK_PEN, "画笔(&P)\tP"},
          {ID_MARK_HIGHLIGHTER, "荧光笔(&H)\tH"},
          {ID_MARK_TEXT, "文字(&T)\tT"},
          {ID_MARK_NUMBER, "序号(&N)\tN"},
          {ID_MARK_MOSAIC, "马赛克(&M)\tM"},
          {ID_MARK_CROP, "裁剪(&C)\tC"},
          {0, nullptr},
          {ID_MARK_DELETE, "删除标注(&D)\tDel"},
          {0, nullptr},
          {ID_MARK_RED, "红色"},
          {ID_MARK_YELLOW, "黄色"},
          {ID_MARK_GREEN, "绿色"},
          {ID_MARK_BLUE, "蓝色"},
          {ID_MARK_BLACK, "黑色"},
          {ID_MARK_WHITE, "白色"},
          {ID_MARK_COLOUR, "其他颜色(&O)..."},
          {0, nullptr},
          {ID_MARK_WIDTH_2, "线宽 2 像素"},
          {ID_MARK_WIDTH_4, "线宽 4 像素"},
          {ID_MARK_WIDTH_8, "线宽 8 像素"},
          {ID_MARK_FILL, "填充矩形和椭圆(&F)"},
          {ID_MARK_FONT_16, "字号 16 像素"},
          {ID_MARK_FONT_24, "字号 24 像素"},
          {ID_MARK_FONT_36, "字号 36 像素"},
          {0, nullptr},
          {ID_MARK_COVER, "遮盖：纯黑代替马赛克(&B)"},
          {ID_MARK_BLOCK_12, "马赛克块 12 像素"},
          {ID_MARK_BLOCK_16, "马赛克块 16 像素"},
          {ID_MARK_BLOCK_24, "马赛克块 24 像素"},
          {ID_MARK_BLOCK_32, "马赛克块 32 像素"}}},
        {"帮助(&H)", {{ID_APP_ABOUT, "关于(&A)..."}}},
    };
    return bar;
}

const std::vector<ToolbarButton> &toolbar()
{
    // Listed in order, each command paired with a lowercase name, with {0, nullptr} entries
    // between the groups.
    static const std::vector<ToolbarButton> buttons = {
        {ID_FILE_OPEN, "open"},
        {ID_FILE_SAVE, "save"},
        {ID_FILE_PRINT, "print"},
        {0, nullptr},
        {ID_EDIT_COPY, "copy"},
        {0, nullptr},
        {ID_CAPTURE_REGION, "region"},
        {ID_CAPTURE_DESKTOP, "desktop"},
        {ID_CAPTURE_WINDOW, "window"},
        {0, nullptr},
        {ID_IMAGE_RESIZE, "resize"},
        {ID_IMAGE_ROTATE_LEFT, "rotateleft"},
        {ID_IMAGE_ROTATE_RIGHT, "rotateright"},
        {ID_IMAGE_FLIP_HORIZONTAL, "fliphorizontal"},
        {ID_IMAGE_FLIP_VERTICAL, "flipvertical"},
        {0, nullptr},
        {ID_APP_ABOUT, "about"},
    };
    return buttons;
}

const std::vector<Accelerator> &accelerators()
{
    // A list rather than a map because some commands have two key sequences: ID_EDIT_UNDO has
    // Ctrl+Z and Alt+Backspace, and ID_EDIT_REDO has Ctrl+Y and Ctrl+Shift+Z. A lookup by command
    // can therefore match more than one entry.
    static const std::vector<Accelerator> table = {
        {ID_FILE_NEW, "Ctrl+N"},    {ID_FILE_OPEN, "Ctrl+O"},   {ID_FILE_SAVE, "Ctrl+S"},
        {ID_FILE_PRINT, "Ctrl+P"},  {ID_EDIT_UNDO, "Ctrl+Z"},   {ID_EDIT_CUT, "Ctrl+X"},
        {ID_EDIT_COPY, "Ctrl+C"},   {ID_EDIT_PASTE, "Ctrl+V"},  {ID_EDIT_UNDO, "Alt+Backspace"},
        {ID_EDIT_CUT, "Shift+Del"}, {ID_EDIT_COPY, "Ctrl+Ins"}, {ID_EDIT_PASTE, "Shift+Ins"},
        {ID_NEXT_PANE, "F6"},       {ID_PREV_PANE, "Shift+F6"}, {ID_EDIT_REDO, "Ctrl+Y"},
        {ID_EDIT_REDO, "Ctrl+Shift+Z"},
    };
    return table;
}

QPoint targetCursorHotSpot()
{
    // Every pixel of targetCursorPixels is placed relative to this point, so changing it moves the
    // whole figure.
    return QPoint(15, 16);
}

const std::vector<QPoint> &targetCursorPixels()
{
    // The hot spot and four three-pixel diagonal strokes: a 7 x 7 diamond with open points.
    static const std::vector<QPoint> pixels = [] {
        const QPoint c = targetCursorHotSpot();
        std::vector<QPoint> p{c};
        // Quadrants go clockwise on screen from up-right. Step i adds (i, 4-i) with the quadrant's
        // signs, so the up-right stroke is at offsets (1,-3), (2,-2) and (3,-1): points with
        // |dx|+|dy| = 4, except the tips at (0,±4) and (±4,0). With the hot spot, that makes 13
        // pixels within offsets -3 to 3.
        for (const QPoint quadrant : {QPoint(1, -1), QPoint(1, 1), QPoint(-1, 1), QPoint(-1, -1)}) {
            for (int i = 1; i <= 3; ++i)
                p.push_back(c + QPoint(quadrant.x() * i, quadrant.y() * (4 - i)));
        }
        return p;
    }();
    return pixels;
}

} // namespace ResourceData
