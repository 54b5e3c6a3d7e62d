// What every window of the program looks like once main has prepared the run time.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>

#include "platform/gui/program_font.h"
#include "platform/gui/program_icon.h"
#include "platform/gui/tray.h"
#include "shell/main_window.h"
#include "shell/gui/program_entry.h"
#include "support/gui/views.h"

namespace {
QImage picture(const QIcon& icon) { return icon.pixmap(64, 64).toImage().convertToFormat(QImage::Format_ARGB32); }

// The faces that draw each character of a text in a font.
QStringList faces_drawing(const QString& text, const QFont& font) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QStringList faces;
    for (const QGlyphRun& run : layout.glyphRuns()) faces << run.rawFont().familyName();
    return faces;
}
}  // namespace

// Under any locale (the tests run under a non-Chinese one) the fallback for Han characters
// would take the first CJK face; the program's font draws them in the Simplified Chinese one.
TEST(ProgramLookTest, ChineseTextIsDrawnInTheSimplifiedChineseFace) {
    prepare_run_time(nullptr);
    const QString sc = simplified_chinese_family();
    ASSERT_TRUE(sc.endsWith(" SC")) << sc.toStdString() << ": fonts-noto-cjk is installed by scripts/setup";
    EXPECT_EQ(faces_drawing(QString::fromUtf8(u8"户"), QApplication::font()), QStringList{sc});
    main_window().load();
    EXPECT_EQ(faces_drawing(QString::fromUtf8(u8"户"), as_widget(main_window().control(MainRole::title_label))->font()),
              QStringList{sc});
}

TEST(ProgramLookTest, TheWindowsAndTheTrayShowTheProgramsOwnIcon) {
    prepare_run_time(nullptr);
    const QImage icon = picture(program_icon());
    // Drawn as the SVG says: the blue tile, the white sail, the orange hull.
    EXPECT_EQ(icon.pixel(6, 32), qRgb(0x2f, 0x6f, 0xb3));
    EXPECT_EQ(icon.pixel(38, 36), qRgb(0xff, 0xff, 0xff));
    EXPECT_EQ(icon.pixel(32, 48), qRgb(0xf2, 0xa9, 0x3b));
    EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0);

    main_window().load();
    EXPECT_EQ(picture(as_widget(main_window())->windowIcon()), icon);
    EXPECT_EQ(picture(tray_icon_image()), icon);
}
