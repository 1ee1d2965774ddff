#!/usr/bin/env python3
"""Cuts a TrueType font down to the characters the game's text atlas bakes.

    tools/fontsubset/subset.py IN.ttf OUT.ttf

The atlas (engine/renderer/font.cpp) bakes printable ASCII, Latin-1 and a short list of
punctuation and symbols; everything else draws as '?'. The cut font keeps exactly those glyphs
(and the parts of composite glyphs), their outlines and advances unchanged, so the atlas it
bakes is the same picture. Hinting, kerning and layout tables are dropped: the atlas uses none.
The output is the same bytes on every run for the same input.
"""

import struct
import sys

# Keep in step with the ranges baked in engine/renderer/font.cpp.
ATLAS_CODEPOINTS = (list(range(32, 127)) + list(range(160, 256)) +
                    [0x2013, 0x2014, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2026,
                     0x20AC, 0x2190, 0x2191, 0x2192, 0x2193, 0x2605, 0x2713, 0xFFFD])

FAMILY = "Ghost Text"  # a cut font is not the original: it carries a name of its own

# Composite glyph flags.
ARG_WORDS = 0x0001
HAVE_SCALE = 0x0008
MORE_COMPONENTS = 0x0020
HAVE_XY_SCALE = 0x0040
HAVE_2X2 = 0x0080
HAVE_INSTRUCTIONS = 0x0100


class FontError(Exception):
    pass


def read_tables(data):
    if len(data) < 12:
        raise FontError("too short for a font header")
    version, count = struct.unpack(">IH", data[:6])
    if version not in (0x00010000, 0x74727565):
        raise FontError("not a TrueType font (version 0x%08x)" % version)
    tables = {}
    for i in range(count):
        tag, _, offset, length = struct.unpack(">4sIII", data[12 + 16 * i:28 + 16 * i])
        if offset + length > len(data):
            raise FontError("table %s runs past the end of the file" % tag.decode("latin-1"))
        tables[tag.decode("latin-1")] = data[offset:offset + length]
    for need in ("cmap", "glyf", "head", "hhea", "hmtx", "loca", "maxp"):
        if need not in tables:
            raise FontError("no %s table" % need)
    return tables


def read_cmap(cmap):
    """Code point to glyph id, from the best Unicode subtable (format 12 or 4)."""
    _, count = struct.unpack(">HH", cmap[:4])
    best = None
    for i in range(count):
        platform, encoding, offset = struct.unpack(">HHI", cmap[4 + 8 * i:12 + 8 * i])
        fmt = struct.unpack(">H", cmap[offset:offset + 2])[0]
        rank = {(3, 10, 12): 3, (0, 4, 12): 3, (3, 1, 4): 2, (0, 3, 4): 1}.get(
            (platform, encoding, fmt), 0)
        if rank and (best is None or rank > best[0]):
            best = (rank, offset, fmt)
    if best is None:
        raise FontError("no Unicode character map")
    _, offset, fmt = best
    table = {}
    if fmt == 12:
        groups = struct.unpack(">I", cmap[offset + 12:offset + 16])[0]
        for g in range(groups):
            start, end, glyph = struct.unpack(
                ">III", cmap[offset + 16 + 12 * g:offset + 28 + 12 * g])
            for cp in range(start, end + 1):
                table[cp] = glyph + cp - start
        return table
    segs = struct.unpack(">H", cmap[offset + 6:offset + 8])[0] // 2
    base = offset + 14
    ends = struct.unpack(">%dH" % segs, cmap[base:base + 2 * segs])
    starts = struct.unpack(">%dH" % segs, cmap[base + 2 * segs + 2:base + 4 * segs + 2])
    deltas = struct.unpack(">%dh" % segs, cmap[base + 4 * segs + 2:base + 6 * segs + 2])
    range_at = base + 6 * segs + 2
    ranges = struct.unpack(">%dH" % segs, cmap[range_at:range_at + 2 * segs])
    for s in range(segs):
        for cp in range(starts[s], ends[s] + 1):
            if cp == 0xFFFF:
                continue
            if ranges[s] == 0:
                glyph = (cp + deltas[s]) & 0xFFFF
            else:
                at = range_at + 2 * s + ranges[s] + 2 * (cp - starts[s])
                glyph = struct.unpack(">H", cmap[at:at + 2])[0]
                if glyph:
                    glyph = (glyph + deltas[s]) & 0xFFFF
            if glyph:
                table[cp] = glyph
    return table


def glyph_data(tables, num_glyphs):
    long_loca = struct.unpack(">h", tables["head"][50:52])[0] == 1
    loca = tables["loca"]
    if long_loca:
        offsets = struct.unpack(">%dI" % (num_glyphs + 1), loca[:4 * (num_glyphs + 1)])
    else:
        offsets = [2 * o for o in struct.unpack(">%dH" % (num_glyphs + 1),
                                                loca[:2 * (num_glyphs + 1)])]
    glyf = tables["glyf"]
    return [glyf[offsets[g]:offsets[g + 1]] for g in range(num_glyphs)]


def components(glyph):
    """(offset of the glyph index, glyph index) of each part of a composite glyph."""
    parts = []
    at = 10
    while True:
        flags, index = struct.unpack(">HH", glyph[at:at + 4])
        parts.append((at + 2, index))
        at += 4 + (4 if flags & ARG_WORDS else 2)
        at += 2 if flags & HAVE_SCALE else 4 if flags & HAVE_XY_SCALE else 8 if flags & HAVE_2X2 else 0
        if not flags & MORE_COMPONENTS:
            return parts, at, flags


def strip_instructions(glyph):
    """The glyph without its hinting program (the atlas does not hint)."""
    if not glyph:
        return glyph
    contours = struct.unpack(">h", glyph[:2])[0]
    if contours >= 0:
        at = 10 + 2 * contours
        length = struct.unpack(">H", glyph[at:at + 2])[0]
        return glyph[:at] + b"\0\0" + glyph[at + 2 + length:]
    parts, end, last_flags = components(glyph)
    out = bytearray(glyph[:end])
    if last_flags & HAVE_INSTRUCTIONS:
        at = parts[-1][0] - 2
        struct.pack_into(">H", out, at, last_flags & ~HAVE_INSTRUCTIONS)
    return bytes(out)


def pad4(b):
    return b + b"\0" * (-len(b) % 4)


def cmap_format4(mapping):
    """A Unicode BMP character map (platform 3, encoding 1) of code point to new glyph id."""
    segments = []  # runs of consecutive code points with consecutive glyphs
    for cp in sorted(mapping):
        g = mapping[cp]
        if segments and segments[-1][1] == cp - 1 and segments[-1][2] + (cp - segments[-1][0]) == g:
            segments[-1][1] = cp
        else:
            segments.append([cp, cp, g])
    segments.append([0xFFFF, 0xFFFF, 1])  # the required last segment, delta to glyph 0
    n = len(segments)
    search = 2 ** (n.bit_length() - 1)
    body = struct.pack(">HHHH", 2 * n, 2 * search, search.bit_length() - 1, 2 * n - 2 * search)
    body += struct.pack(">%dH" % n, *[s[1] for s in segments]) + b"\0\0"
    body += struct.pack(">%dH" % n, *[s[0] for s in segments])
    body += struct.pack(">%dH" % n, *[(s[2] - s[0]) & 0xFFFF for s in segments])
    body += struct.pack(">%dH" % n, *([0] * n))
    sub = struct.pack(">HHH", 4, 6 + len(body), 0) + body
    return struct.pack(">HHHHI", 0, 1, 3, 1, 12) + sub


def name_table(original):
    """The copyright and licence records of the original, and a family name of our own."""
    keep = {}
    if original:
        _, count, strings = struct.unpack(">HHH", original[:6])
        for i in range(count):
            platform, encoding, lang, nid, length, off = struct.unpack(
                ">6H", original[6 + 12 * i:18 + 12 * i])
            if (platform, encoding, lang) == (3, 1, 0x409) and nid in (0, 13, 14):
                keep[nid] = original[strings + off:strings + off + length]
    keep[1] = FAMILY.encode("utf-16-be")
    keep[2] = "Book".encode("utf-16-be")
    keep[3] = (FAMILY + " subset").encode("utf-16-be")
    keep[4] = FAMILY.encode("utf-16-be")
    keep[6] = FAMILY.replace(" ", "").encode("utf-16-be")
    records, strings = b"", b""
    for nid in sorted(keep):
        records += struct.pack(">6H", 3, 1, 0x409, nid, len(keep[nid]), len(strings))
        strings += keep[nid]
    return struct.pack(">HHH", 0, len(keep), 6 + len(records)) + records + strings


def checksum(b):
    b = pad4(b)
    return sum(struct.unpack(">%dI" % (len(b) // 4), b)) & 0xFFFFFFFF


def subset(data, codepoints=ATLAS_CODEPOINTS):
    tables = read_tables(data)
    num_glyphs = struct.unpack(">H", tables["maxp"][4:6])[0]
    cmap = read_cmap(tables["cmap"])
    glyphs = glyph_data(tables, num_glyphs)

    keep = {0}
    todo = [cmap[cp] for cp in codepoints if cp in cmap]
    while todo:
        g = todo.pop()
        if g in keep or g >= num_glyphs:
            continue
        keep.add(g)
        if glyphs[g] and struct.unpack(">h", glyphs[g][:2])[0] < 0:
            todo.extend(index for _, index in components(glyphs[g])[0])
    order = sorted(keep)
    new_id = {old: new for new, old in enumerate(order)}

    glyf, loca = b"", []
    for old in order:
        g = bytearray(strip_instructions(glyphs[old]))
        if g and struct.unpack(">h", g[:2])[0] < 0:
            for at, index in components(bytes(g))[0]:
                struct.pack_into(">H", g, at, new_id[index])
        loca.append(len(glyf))
        glyf += pad4(bytes(g))
    loca.append(len(glyf))

    metrics_count = struct.unpack(">H", tables["hhea"][34:36])[0]
    hmtx = tables["hmtx"]

    def metric(g):
        if g < metrics_count:
            return hmtx[4 * g:4 * g + 4]
        advance = hmtx[4 * (metrics_count - 1):4 * (metrics_count - 1) + 2]
        at = 4 * metrics_count + 2 * (g - metrics_count)
        return advance + hmtx[at:at + 2]

    out = {
        "cmap": cmap_format4({cp: new_id[cmap[cp]] for cp in codepoints if cp in cmap}),
        "glyf": glyf,
        "loca": struct.pack(">%dI" % len(loca), *loca),
        "hmtx": b"".join(metric(g) for g in order),
        "name": name_table(tables.get("name")),
        "post": struct.pack(">I", 0x00030000) + tables.get("post", b"\0" * 32)[4:32],
    }
    head = bytearray(tables["head"])
    struct.pack_into(">I", head, 8, 0)  # checksum adjustment, set below
    struct.pack_into(">h", head, 50, 1)  # long offsets in loca
    out["head"] = bytes(head)
    hhea = bytearray(tables["hhea"])
    struct.pack_into(">H", hhea, 34, len(order))
    out["hhea"] = bytes(hhea)
    maxp = bytearray(tables["maxp"])
    struct.pack_into(">H", maxp, 4, len(order))
    out["maxp"] = bytes(maxp)
    if "OS/2" in tables:
        out["OS/2"] = tables["OS/2"]

    tags = sorted(out)
    n = len(tags)
    search = 2 ** (n.bit_length() - 1)
    header = struct.pack(">IHHHH", 0x00010000, n, 16 * search, search.bit_length() - 1,
                         16 * n - 16 * search)
    offset = 12 + 16 * n
    directory, body = b"", b""
    for tag in tags:
        directory += struct.pack(">4sIII", tag.encode("latin-1"), checksum(out[tag]),
                                 offset + len(body), len(out[tag]))
        body += pad4(out[tag])
    font = bytearray(header + directory + body)
    head_at = offset + sum(len(pad4(out[t])) for t in tags[:tags.index("head")])
    struct.pack_into(">I", font, head_at + 8, (0xB1B0AFBA - checksum(bytes(font))) & 0xFFFFFFFF)
    return bytes(font)


def main(argv):
    if len(argv) != 3:
        print("usage: subset.py IN.ttf OUT.ttf", file=sys.stderr)
        return 2
    try:
        with open(argv[1], "rb") as f:
            data = f.read()
        cut = subset(data)
    except (OSError, FontError, struct.error) as e:
        print("subset.py: %s: %s" % (argv[1], e), file=sys.stderr)
        return 1
    with open(argv[2], "wb") as f:
        f.write(cut)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
