#!/usr/bin/env python3
"""Prints the expected layout of a table of texts, as C++ rows for tests/text/TextLayoutTest.cpp.

A model of the text object's layout written from the layout rules alone (display pages, the
reveal, line widths, the block's height, the first baseline and the line listing), sharing no
code with the engine. The font is the test's synthetic one: 256 glyphs, glyph c is 3 + c % 7
units wide, on texture page c % 2; line height 10; font scale as given per case.

Usage: text_layout_model.py   (the block between the markers of TextLayoutTest.cpp)
"""

import numpy as np

F = np.float32
HEIGHT = 10.0
LEFT, CENTRED, RIGHT, TOP, MIDDLE, BOTTOM, WRAP = 1, 2, 4, 8, 16, 32, 0x100


def glyph_width(c):
    return 3 + c % 7


def page_of(c):
    return c % 2


def white(c):
    return c in (32, 9, 10, 13)


def line_end(c):
    return c in (10, 13)


class Text:
    def __init__(self, text, flags, width, max_lines, kerning, font_scale, percent, speed):
        self.t = text.encode("latin-1")
        self.flags, self.width, self.max_lines = flags, F(width), max_lines
        self.kerning, self.font_scale = F(kerning), F(font_scale)
        self.percent, self.speed = F(percent), F(speed)
        self.wrap = bool(flags & WRAP)
        self.limit = F(self.width / self.font_scale)

    def adv(self, c):  # measuring advance: a tab is twice its own glyph
        w = F(glyph_width(c))
        return F((F(2) * w if c == 9 else w) * self.kerning)

    def next_word(self, pos):
        seen, w = False, F(0)
        for c in self.t[pos:]:
            if c in (9, 10, 13):
                break
            if c == 32:
                if seen:
                    break
            else:
                seen = True
            w = F(w + F(F(glyph_width(c)) * self.kerning))
        return w

    def breaks(self, i, w):
        return F(w + self.next_word(i)) > self.limit

    def pages(self):
        starts, w, lines, i, n = [0], F(0), 0, 0, len(self.t)
        while i < n:
            c = self.t[i]
            if self.wrap and white(c) and self.breaks(i, w):
                j = i + 1
                while j < n and self.t[j] == 32:
                    j += 1
                w, lines = F(0), lines + 1
                if lines == self.max_lines:
                    starts.append(j)
                    lines = 0
                i = j
                continue
            if self.wrap:
                w = F(w + self.adv(c))
            i += 1
            if line_end(c):
                w, lines = F(0), lines + 1
                if lines == self.max_lines:
                    starts.append(i)
                    lines = 0
        starts.append(n)
        return starts

    def fraction(self):
        if self.percent < 1:
            return self.percent, True
        return F(1), False

    def cur_page(self, starts):
        n = len(self.t)
        p, _ = self.fraction()
        if n == 0 or p < 0:
            return 0
        p = min(p, F(1))
        for k, s in enumerate(starts):
            if F(F(s) / F(n)) > p:
                return max(0, min(k - 1, len(starts) - 2))
        return len(starts) - 2

    def reveal(self, starts, page, tex):
        s, e, n = starts[page], starts[page + 1], len(self.t)
        count = e - s
        p, partial = self.fraction()
        if partial:
            ln = F(n)
            share = F(F(p - F(F(s) / ln)) / F(F(F(e) / ln) - F(F(s) / ln)))
            r = F(F(F(count) * share) * self.speed)
            count = int(min(r, F(count))) if r >= 0 else 0
        return sum(1 for c in self.t[s:s + count] if not white(c) and page_of(c) == tex)

    def xdim(self, pos=0):
        w = F(0)
        for i in range(pos, len(self.t)):
            c = self.t[i]
            if self.wrap and white(c) and self.breaks(i, w):
                break
            if line_end(c):
                break
            w = F(w + self.adv(c))
        return w

    def ydim(self):
        w, b = F(0), 0
        for i, c in enumerate(self.t):
            brk = False
            if self.wrap and white(c) and self.breaks(i, w):
                brk = True
            else:
                if self.wrap:
                    w = F(w + self.adv(c))
                brk = line_end(c)
            if brk:
                if b == self.max_lines - 1:
                    break
                b, w = b + 1, F(0)
        return F(F(b - 1) * F(HEIGHT))

    def yoffset(self):
        if self.flags & TOP:
            return F(-HEIGHT)
        if self.flags & BOTTOM:
            return F(self.ydim() + F(HEIGHT))
        return F(self.ydim() * F(0.5))

    def start_x(self, pos):
        if self.flags & LEFT:
            return F(0)
        w = self.xdim(pos)
        return F(-w * F(0.5)) if self.flags & CENTRED else F(-w)

    def lines(self):
        out, line, count, x, j, n, again = [], b"", 1, F(0), 0, len(self.t), -1
        while j < n:
            c = self.t[j]
            line += bytes([c])
            if self.wrap and white(c) and again != j:
                lim = F(0) if self.flags & RIGHT else self.limit
                pen = F(F(2) * x) if self.flags & CENTRED else x
                if F(pen + self.next_word(j)) > lim:
                    at = j
                    while j < n and self.t[j] == 32:
                        j += 1
                    if j >= n or count == self.max_lines - 1:
                        break
                    out.append(line)
                    line, x, count = b"", self.start_x(j), count + 1
                    if j == at:
                        again = j
                    continue
            elif self.wrap and not white(c) and x > self.limit:
                if count == self.max_lines - 1:
                    break
                out.append(line)
                line, x, count = b"", self.start_x(j + 1), count + 1
            if line_end(c):
                out.append(line)
                line, x, count = b"", self.start_x(j + 1), count + 1
            elif c == 9:
                x = F(x + F(2 * glyph_width(32)))
            elif glyph_width(c) > 0:
                x = F(x + F(F(glyph_width(c)) * self.kerning))
            j += 1
        out.append(line)
        return count, out


# text, flags, stored width, max lines, kerning, font scale, percent, speed
CASES = [
    ("", LEFT | TOP, 0, 2, 1, 1, 1, 0),
    ("Hello", LEFT | MIDDLE, 0, 2, 1, 1, 1, 0),
    ("a\nb\nc", LEFT | TOP, 0, 2, 1, 1, 1, 0),
    ("one\ntwo\n", LEFT | BOTTOM, 0, 2, 1, 1, 1, 0),
    ("one\r\ntwo", CENTRED | MIDDLE, 0, 0, 1, 1, 1, 0),
    ("the quick brown fox jumps over", LEFT | TOP | WRAP, 60, 2, 1, 1, 1, 0),
    ("the   quick    brown fox", LEFT | TOP | WRAP, 40, 1, 1, 1, 1, 0),
    ("the quick brown fox jumps over", CENTRED | MIDDLE | WRAP, 60, 3, 1, 1, 1, 0),
    ("the quick brown fox jumps over", RIGHT | BOTTOM | WRAP, 60, 3, 1.5, 1, 1, 0),
    ("the quick brown fox", LEFT | TOP | WRAP, 120, 2, 1, 2, 1, 0),
    ("abcdefghijklmnopqrstuvwxyz", LEFT | TOP | WRAP, 50, 3, 1, 1, 1, 0),
    ("tab\there\tand there", LEFT | TOP | WRAP, 45, 4, 1, 1, 1, 0),
    ("a b c d e f g h i j", LEFT | TOP, 0, 2, 1, 1, 0.5, 1),
    ("a b c d e f g h i j", LEFT | TOP, 0, 2, 1, 1, 0.5, 2),
    ("a b c d e f g h i j", LEFT | TOP, 0, 2, 1, 1, 0.5, 0),
    ("ab\ncd\nef\ngh", LEFT | TOP, 0, 1, 1, 1, 0.6, 1),
    ("ab\ncd\nef\ngh", LEFT | TOP, 0, 1, 1, 1, -0.5, 1),
    ("word word word word", 0, 45, 2, 1, 1, 1, 0),
]


def cstr(b):
    out = ""
    for c in b:
        out += {10: "\\n", 13: "\\r", 9: "\\t", 34: '\\"', 92: "\\\\"}.get(c, chr(c))
    return '"' + out + '"'


def fl(v):
    return repr(float(v)) + "f"


def main():
    print("    // BEGIN text_layout_model.py")
    for text, flags, width, max_lines, kerning, scale, percent, speed in CASES:
        m = Text(text, flags, width, max_lines, kerning, scale, percent, speed)
        starts = m.pages()
        page = m.cur_page(starts)
        count, lines = m.lines()
        print("    {%s, 0x%X, %s, %d, %s, %s, %s, %s," % (cstr(text.encode("latin-1")), flags, fl(width), max_lines,
                                                        fl(kerning), fl(scale), fl(percent), fl(speed)))
        print("     {%s}, %d, {%d, %d}, %s, %s, %s, %d, {%s}}," % (
            ", ".join(str(s) for s in starts), page, m.reveal(starts, page, 0), m.reveal(starts, page, 1),
            fl(m.xdim()), fl(m.ydim()), fl(m.yoffset()), count, ", ".join(cstr(l) for l in lines)))
    print("    // END text_layout_model.py")


if __name__ == "__main__":
    main()
