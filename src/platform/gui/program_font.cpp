/*
 * Chooses a Simplified Chinese family for the application font. It looks first in Qt's list of
 * families supporting Simplified Chinese for a name ending in " SC", preferring a Sans face that
 * is not Mono. Failing that, it takes fontconfig's best match for zh-cn, but only when the match
 * fully covers that language.
 */
#include "platform/gui/program_font.h"

#include <fontconfig/fontconfig.h>

#include <QApplication>
#include <QFont>
#include <QFontDatabase>

namespace {
QString fontconfig_family_for_zh_cn() {
    const auto* zh_cn = reinterpret_cast<const FcChar8*>("zh-cn");
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) return {};
    FcPatternAddString(pattern, FC_LANG, zh_cn);
    // Config substitution, then default substitution, prepares the pattern as FcFontMatch expects.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) return {};
    QString family;
    FcChar8* name = nullptr;
    FcLangSet* langs = nullptr;
    // A match is the nearest face, not necessarily one that has the glyphs.
    if (FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch &&
        FcPatternGetLangSet(match, FC_LANG, 0, &langs) == FcResultMatch && FcLangSetHasLang(langs, zh_cn) == FcLangEqual)
        family = QString::fromUtf8(reinterpret_cast<const char*>(name));
    FcPatternDestroy(match);
    return family;
}
}  // namespace

QString simplified_chinese_family() {
    const QStringList families = QFontDatabase::families(QFontDatabase::SimplifiedChinese);
    // "Noto Sans CJK SC" passes the first loop's test, while "Noto Sans Mono CJK SC" is found only
    // by the second loop.
    const auto sc_member = [](const QString& f) { return f.endsWith(QLatin1String(" SC")); };
    for (const QString& f : families)
        if (sc_member(f) && f.contains(QLatin1String("Sans")) && !f.contains(QLatin1String("Mono"))) return f;
    for (const QString& f : families)
        if (sc_member(f)) return f;
    return fontconfig_family_for_zh_cn();
}

void use_simplified_chinese_font() {
    const QString family = simplified_chinese_family();
    if (family.isEmpty()) return;
    QFont font = QApplication::font();
    // setFamilies replaces only the family list; the size and the other attributes stay as they
    // were.
    font.setFamilies({family});
    QApplication::setFont(font);
}
