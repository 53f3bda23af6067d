/*
 * Splits a program's memory into numbered lines and answers questions about them: their printable
 * text, whether they look typed, and which line holds a byte. The other functions work on what
 * parseListing found, so an unterminated last line is absent from their view.
 */
#include "level1/listing.h"

#include <cstdio>

Listing parseListing(const std::uint8_t* memory, std::size_t size) {
    Listing listing;
    std::size_t at = 0;
    while (at < size) {
        std::size_t end = at + 2;
        while (end < size && memory[end] != kLineEnd) ++end;
        // Also catches a tail of one or two bytes, before memory[at + 1] is read.
        if (end >= size) {
            listing.complete = false;
            listing.breakAt = at;
            break;
        }
        const auto number = static_cast<std::uint16_t>(memory[at] | memory[at + 1] << 8);
        listing.lines.push_back({number, std::string(memory + at + 2, memory + end)});
        at = end + 1;
    }
    return listing;
}

std::string hexEscaped(const std::string& text, bool highBytes) {
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7F && (byte < 0x80 || !highBytes)) {
            out += c;
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", byte);
            out += hex;
        }
    }
    return out;
}

std::string listingLineText(const ListingLine& line) { return std::to_string(line.number) + " " + hexEscaped(line.text, true); }

bool looksTyped(const Listing& listing) {
    if (!listing.complete) return false;
    // Starting from 0 makes line number 0 fail too.
    unsigned previous = 0;
    for (const ListingLine& line : listing.lines) {
        if (line.number <= previous) return false;
        previous = line.number;
        for (const char c : line.text)
            if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) return false;
    }
    return true;
}

long lineHolding(const Listing& listing, std::size_t byte) {
    std::size_t at = 0;
    for (const ListingLine& l : listing.lines) {
        // `at` is now the end of this line, exclusive: a text of 5 characters takes bytes 0 to 7.
        at += lineBytes(l);
        if (byte < at) return l.number;
    }
    return -1;
}
