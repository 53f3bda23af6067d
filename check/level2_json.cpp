/*
 * Builds the part of a program's JSON object that follows its place, for a baud other than Level
 * I's. The text begins with a comma and has no closing brace, because jsonProgram in
 * check/report.cpp opens the object before the call and closes it afterwards. Fields that suit one
 * type, such as start or blocks, are written for that type alone.
 */
#include "check/level2_json.h"

#include "check/json_text.h"
#include "level2/words.h"

std::string level2Json(const CheckedProgram& c, bool list) {
    const Level2Program& p = c.level2;
    std::string out = ", \"baud\": " + std::to_string(c.baud) + ", \"type\": \"" + level2TypeText(p.type, true) + "\", \"name\": ";
    if (p.type == Level2Type::Data) out += "null";
    else jsonString(out, p.name);
    out += ", \"bytes\": " + std::to_string(c.level2Bytes.size());
    if (p.type == Level2Type::Basic) {
        // A program without lines gives null in place of loadAt.
        out += ", \"start\": " + (p.lines.empty() ? std::string("null") : std::to_string(p.loadAt));
        out += ", \"lines\": " + std::to_string(p.lines.size());
    }
    if (p.type == Level2Type::System) {
        out += ", \"blocks\": [";
        for (std::size_t i = 0; i < p.blocks.size(); ++i) {
            const SystemBlock& b = p.blocks[i];
            out += (i ? ", " : "") + std::string("{\"address\": ") + std::to_string(b.address) +
                   ", \"bytes\": " + std::to_string(b.length) + ", \"checksum_ok\": " +
                   (b.arrived && b.stored == b.computed ? "true" : "false") + "}";
        }
        out += "], \"entry\": " + (p.entry >= 0 ? std::to_string(p.entry) : std::string("null"));
    }
    // The first match wins: doubt outranks pulses that go on, and both outrank the program's own
    // status.
    out += ", \"status\": \"" +
           std::string(c.doubtful ? "doubtful" : c.level2PulsesGoOn ? "bits lost" : level2StatusKey(p.status)) + "\"";
    if (c.cellsInDoubt > 0)
        out += ", \"cells_in_doubt\": " + std::to_string(c.cellsInDoubt) + ", \"first_doubt\": " + secondsText(c.firstDoubt);
    if (p.status != Level2Status::Good) {
        // A negative time stands for a place that is not known.
        out += ", \"breaks_at\": " + (c.level2BreakAt >= 0 ? secondsText(c.level2BreakAt) : std::string("null"));
        out += ", \"breaks_at_byte\": " + std::to_string(p.breakAt) + ", \"problem\": ";
        jsonString(out, p.problem);
    }
    if (list) {
        out += ", \"listing\": [";
        const std::vector<std::string> lines = level2Listing(p);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            out += i ? ", " : "";
            jsonString(out, lines[i]);
        }
        out += "]";
    }
    return out;
}

