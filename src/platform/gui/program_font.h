// The application font: Chinese text drawn in a Simplified Chinese face whatever the user's
// locale (the fallback would otherwise pick the first CJK face, often a Japanese one).
#pragma once
#include <QString>

// The SC member of an installed CJK family (sans first), else the face fontconfig matches
// for the language zh-cn when that face covers it; empty when there is none.
QString simplified_chinese_family();
// Makes that face the application font's first family, at the size the font had.
void use_simplified_chinese_font();
