/*
 * Translates between token bytes and keywords through one table, in which a word's position plus
 * kFirstToken is its token. tokenWord indexes it directly, and tokenAt searches it from the front.
 */
#include "level2/tokens.h"

namespace {

// The order matters twice. It fixes the token values: REM at index 19 is 0x93. It also settles
// which word wins when one begins another: INPUT stands before INP and ERROR before ERR, so the
// longer word is found first.
constexpr std::string_view kWords[kTokenCount] = {
    "END",    "FOR",    "RESET",  "SET",    "CLS",    "CMD",     "RANDOM", "NEXT",   "DATA",   "INPUT",  "DIM",
    "READ",   "LET",    "GOTO",   "RUN",    "IF",     "RESTORE", "GOSUB",  "RETURN", "REM",    "STOP",   "ELSE",
    "TRON",   "TROFF",  "DEFSTR", "DEFINT", "DEFSNG", "DEFDBL",  "LINE",   "EDIT",   "ERROR",  "RESUME", "OUT",
    "ON",     "OPEN",   "FIELD",  "GET",    "PUT",    "CLOSE",   "LOAD",   "MERGE",  "NAME",   "KILL",   "LSET",
    "RSET",   "SAVE",   "SYSTEM", "LPRINT", "DEF",    "POKE",    "PRINT",  "CONT",   "LIST",   "LLIST",  "DELETE",
    "AUTO",   "CLEAR",  "CLOAD",  "CSAVE",  "NEW",    "TAB(",    "TO",     "FN",     "USING",  "VARPTR", "USR",
    "ERL",    "ERR",    "STRING$", "INSTR", "POINT",  "TIME$",   "MEM",    "INKEY$", "THEN",   "NOT",    "STEP",
    "+",      "-",      "*",      "/",      "[",      "AND",     "OR",     ">",      "=",      "<",      "SGN",
    "INT",    "ABS",    "FRE",    "INP",    "POS",    "SQR",     "RND",    "LOG",    "EXP",    "COS",    "SIN",
    "TAN",    "ATN",    "PEEK",   "CVI",    "CVS",    "CVD",     "EOF",    "LOC",    "LOF",    "MKI$",   "MKS$",
    "MKD$",   "CINT",   "CSNG",   "CDBL",   "FIX",    "LEN",     "STR$",   "VAL",    "ASC",    "CHR$",   "LEFT$",
    "RIGHT$", "MID$",   "'",
};

}  // namespace

std::string_view tokenWord(std::uint8_t t) {
    // The range test keeps the index within 0 to 123.
    return t >= kFirstToken && t <= kLastToken ? kWords[t - kFirstToken] : std::string_view();
}

std::uint8_t tokenAt(std::string_view text, std::size_t& length) {
    // substr stops at the end of the text, so a word longer than what is left does not match. The
    // comparison is exact, so lower-case keywords are not found.
    for (std::size_t i = 0; i < kTokenCount; ++i)
        if (text.substr(0, kWords[i].size()) == kWords[i]) {
            length = kWords[i].size();
            return static_cast<std::uint8_t>(kFirstToken + i);
        }
    length = 0;
    return 0;
}
