// The output stream outside text mode as the character writer that defines
// it, for checking the writers that take whole pieces at a time against it.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace tavrek::test {

// The output stream outside text mode as the character writer it is
// defined by: textchr one character at a time, psstr a line end first when
// the piece would run past column 72 (not in a comment) and then its
// characters, psnum the digits as a piece and a blank (none at a line's
// start outside a comment), a string's byte after a backslash and a line
// end from column 67 on.
struct charmodel {
    std::string out;
    int col = 0;
    bool comment = false, str = false, hex = false, lf = false;
    void crlf() { out += lf ? "\n" : "\r\n"; }
    void chr(char ch) {
        if (ch == '\n') comment = false;
        if (!comment) {
            if (ch == ')') str = false;
            if (ch == '>') hex = false;
        }
        if (col < 70) {
            if (ch == '\n') {
                crlf();
                col = 0;
            } else {
                out += ch;
                ++col;
            }
        } else if (col == 70) {
            if (comment) {
                out += ch;
                col = 71;
            } else if (ch == '\n') {
                crlf();
                col = 0;
            } else if (ch == '(') {
                out += "(\\";
                crlf();
                col = 0;
            } else {
                out += ch;
                col = 71;
            }
        } else if (comment) {
            out += '-';
            crlf();
            out += "%-";
            out += ch;
            col = 3;
        } else if (ch == '\n' || ch == ' ') {
            crlf();
            col = 0;
        } else if (ch == '%' || ch == '(') {
            crlf();
            out += ch;
            col = 1;
        } else if (ch == ')' || ch == '<' || ch == '>') {
            out += ch;
            crlf();
            col = 0;
        } else if (str) {
            out += '\\';
            crlf();
            out += ch;
            col = 1;
        } else if (hex) {
            out += ch;
            crlf();
            col = 0;
        } else {
            out += ch;
            ++col;
        }
        if (ch == '%') comment = true;
        if (!comment) {
            if (ch == '(') str = true;
            if (ch == '<') hex = true;
        }
    }
    void piece(const std::string& s) {
        if (!comment && (int)s.size() + col > 72) chr('\n');
        for (char c : s) chr(c);
    }
    void num(int64_t n) {
        piece(std::to_string(n));
        if (comment || col != 0) chr(' ');
    }
    void strchar(uint8_t c) {
        if (col >= 67) {
            chr('\\');
            chr('\n');
        }
        char oct[8];
        std::snprintf(oct, sizeof oct, "\\%03o", c);
        bool octal = c < 32 || c > 126 || std::strchr(" %()<>", c);
        if (octal)
            for (char o : std::string(oct)) chr(o);
        else if (c == '\\')
            chr('\\'), chr('\\');
        else
            chr((char)c);
    }
};

}  // namespace tavrek::test
