#include "controls/DialogUnits.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QStringList>
#include <cmath>

QFont DialogFont() {
    QFont font(QStringLiteral("Noto Sans CJK SC"), 9);
    // When the CJK font is missing the families after it keep Chinese legible.
    QStringList families;
    families << QStringLiteral("Noto Sans CJK SC") << QStringLiteral("WenQuanYi Micro Hei")
             << QStringLiteral("Droid Sans Fallback") << QStringLiteral("Sans Serif");
    font.setFamilies(families);
    return font;
}

namespace {

// Multiplies and divides with rounding half away from zero, as the dialog manager does.
int MulDiv(int value, int numerator, int denominator) {
    return static_cast<int>(
        std::lround(static_cast<double>(value) * numerator / static_cast<double>(denominator)));
}

}  // namespace

DialogUnits::DialogUnits(const QFont& font) {
    const QFontInfo info(font);
    m_baseX = (info.pixelSize() + 1) / 2;
    m_baseY = QFontMetrics(font).height();
    if (m_baseX <= 0) m_baseX = 1;
    if (m_baseY <= 0) m_baseY = 1;
}

int DialogUnits::X(int dlu) const { return MulDiv(dlu, m_baseX, 4); }

int DialogUnits::Y(int dlu) const { return MulDiv(dlu, m_baseY, 8); }
