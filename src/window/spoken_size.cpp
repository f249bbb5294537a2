// SPDX-License-Identifier: MIT
#include "window/spoken_size.h"

#include <array>

namespace quorbel {

namespace {

struct SpokenUnit {
    QLatin1StringView shown;
    QLatin1StringView one;
    QLatin1StringView many;
};

constexpr std::array<SpokenUnit, 3> units{{
    {QLatin1StringView(" KiB"), QLatin1StringView(" kibibyte"), QLatin1StringView(" kibibytes")},
    {QLatin1StringView(" MiB"), QLatin1StringView(" mebibyte"), QLatin1StringView(" mebibytes")},
    {QLatin1StringView(" GiB"), QLatin1StringView(" gibibyte"), QLatin1StringView(" gibibytes")},
}};

QString with_unit(const QString& number, QLatin1StringView one, QLatin1StringView many) {
    return number + (number == QLatin1String("1") ? one : many);
}

} // namespace

QString spoken_size(const QString& shown) {
    for (const SpokenUnit& unit : units) {
        if (shown.endsWith(unit.shown))
            return with_unit(shown.chopped(unit.shown.size()), unit.one, unit.many);
    }
    QString number = shown;
    number.remove(QLatin1Char(' '));
    return with_unit(number, QLatin1StringView(" byte"), QLatin1StringView(" bytes"));
}

} // namespace quorbel
