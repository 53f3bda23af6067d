/*
 * Turns tape places and file names into report text.
 */
#include "reading/words.h"

#include <cmath>
#include <cstdio>

#include "level1/listing.h"



std::string placeText(FileKind kind, const Place& place) {
    if (kind == FileKind::Image) return "byte " + countText(place.bit / 8) + " bit " + std::to_string(place.bit % 8);
    // Cut to whole tenths before the split, so seconds never round up to 60: 59.97 gives 599,
    // shown as 0:59.9.
    const auto tenths = static_cast<unsigned long long>(std::floor(place.seconds * 10));
    char text[48];
    std::snprintf(text, sizeof text, "%llu:%02llu.%llu", tenths / 600, tenths / 10 % 60, tenths % 10);
    return text;
}



std::string printableName(const std::string& name) { return hexEscaped(name, false); }
