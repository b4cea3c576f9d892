#!/usr/bin/env python3
"""Writes the zip reader's test archives, deterministically.

    tools/zip/make_archives.py           write them
    tools/zip/make_archives.py --check   exit 1 when a committed file differs

Our own encoders make the stored, shrunk (LZW with widening and partial
clearing), reduced (factors 1 to 4) and imploded members (with and without a
literal tree, 4 KB and 8 KB dictionaries); zlib makes the deflated ones at
levels 1 and 9. Every member of methods.zip holds the same bytes.

Outputs:
  tests/fixtures/zip/*.zip          the archives the tests read
  tests/malformed/zip/<fault>.zip   archives each broken in one way
  fuzz/corpus/zip_archive/*         seeds of the fuzz target
"""

import os
import struct
import sys
import zlib

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


# ---- Bits, least significant first ----------------------------------------

class BitWriter:
    def __init__(self):
        self.out = bytearray()
        self.acc = 0
        self.n = 0

    def put(self, value, count):
        self.acc |= (value & ((1 << count) - 1)) << self.n
        self.n += count
        while self.n >= 8:
            self.out.append(self.acc & 0xFF)
            self.acc >>= 8
            self.n -= 8

    def put_msb_first(self, code, length):
        for i in range(length - 1, -1, -1):
            self.put((code >> i) & 1, 1)

    def finish(self):
        if self.n:
            self.out.append(self.acc & 0xFF)
        self.acc = self.n = 0
        return bytes(self.out)


# ---- Sample content -------------------------------------------------------

def sample_bytes(size=24000):
    """Text-like runs with repeats (matches), binary stretches and the byte 144."""
    words = [b"brush", b"patch", b"shader", b"lightmap", b"textures/", b"{ map $lightmap }",
             b"\x90\x90", b"\x00\x01\x02\x03", b"surfaceparm", b"\n"]
    x = 12345
    out = bytearray()
    while len(out) < size:
        x = (x * 1103515245 + 12345) & 0x7FFFFFFF
        pick = (x >> 8) % 14
        if pick < len(words):
            out += words[pick]
        elif pick == 10:
            out += bytes(((x >> s) & 0xFF) for s in range(0, 24, 3))
        else:
            out.append(0x90 if pick == 11 else 0x20 + (x >> 16) % 90)
    return bytes(out[:size])


# ---- Shrink (method 1) ----------------------------------------------------

def shrink(data, clear_every=3000):
    """LZW from 9 bits; widens with 256,1 and clears partially with 256,2
    (every `clear_every` codes and whenever the table is full). The table is
    kept exactly as the reader keeps it: when a code is read, a new entry
    (the previous string + the first byte of this one) takes the lowest free
    code, before the code itself is looked up."""
    w = BitWriter()
    size = 9
    strings = {}   # code -> string
    parent = {}    # code -> the code that was read before it was made
    table = {}     # string -> a code holding it
    free = list(range(257, 8192))

    def emit(code):
        nonlocal size
        while code >= (1 << size):
            w.put(256, size)
            w.put(1, size)
            size += 1
        w.put(code, size)

    def partial_clear():
        w.put(256, size)
        w.put(2, size)
        prefixes = set(parent.values())
        for code in [c for c in strings if c not in prefixes]:
            del strings[code]
            del parent[code]
            free.append(code)
        free.sort()
        table.clear()
        for code in sorted(strings):
            table.setdefault(strings[code], code)

    i = 0
    prev = None  # (string, code) last written
    count = 0
    while i < len(data):
        new_entry = prev[0] + data[i:i + 1] if prev is not None and free else None
        j = i + 1
        while j < len(data) and (data[i:j + 1] in table or data[i:j + 1] == new_entry):
            j += 1
        s = data[i:j]
        if len(s) == 1:
            code = s[0]
        elif s in table:
            code = table[s]
        else:
            code = free[0]  # the entry this very step defines
        emit(code)
        if new_entry is not None:
            made = free.pop(0)
            strings[made] = new_entry
            parent[made] = prev[1]
            table.setdefault(new_entry, made)
        prev = (s, code)
        i = j
        count += 1
        if count % clear_every == 0 or not free:
            partial_clear()
    return w.finish()


# ---- Reduce (methods 2 to 5) ------------------------------------------------

def reduce_(data, factor):
    """Stage one writes matches after the escape byte 144; stage two codes
    every byte against its predecessor's follower set."""
    mask = 0x7F >> (factor - 1)
    shift = 8 - factor
    max_distance = ((0xFF >> shift) + 1) * 256
    inter = bytearray()
    index = {}
    i = 0
    while i < len(data):
        best_len, best_dist = 0, 0
        key = data[i:i + 3]
        for p in reversed(index.get(key, [])[-16:]):
            d = i - p
            if d > max_distance:
                break
            n = 0
            while i + n < len(data) and n < mask + 255 + 3 and data[p + n] == data[i + n]:
                n += 1
            if n > best_len:
                best_len, best_dist = n, d
        v_len = min(best_len - 3, mask) if best_len >= 3 else 0
        v = (((best_dist - 1) >> 8) << shift) | v_len if best_len >= 3 else 0
        if best_len >= 3 and v != 0:
            inter += bytes([144, v])
            if v_len == mask:
                inter.append(best_len - 3 - mask)
            inter.append((best_dist - 1) & 0xFF)
            step = best_len
        else:
            c = data[i]
            inter += bytes([144, 0]) if c == 144 else bytes([c])
            step = 1
        for k in range(i, i + step):
            index.setdefault(data[k:k + 3], []).append(k)
        i += step
    # Follower sets: the most frequent successors, up to 32 (fewer for some
    # characters, so that every index width is used).
    follows = [dict() for _ in range(256)]
    last = 0
    for c in inter:
        follows[last][c] = follows[last].get(c, 0) + 1
        last = c
    sets = []
    for c in range(256):
        ranked = sorted(follows[c].items(), key=lambda kv: (-kv[1], kv[0]))
        limit = 32 - (c % 29)
        sets.append([b for b, _ in ranked[:limit]])
    w = BitWriter()
    for c in range(255, -1, -1):
        w.put(len(sets[c]), 6)
        for b in sets[c]:
            w.put(b, 8)
    last = 0
    for c in inter:
        s = sets[last]
        if not s:
            w.put(c, 8)
        elif c in s:
            w.put(0, 1)
            bits = 1
            while (1 << bits) < len(s):
                bits += 1
            w.put(s.index(c), bits)
        else:
            w.put(1, 1)
            w.put(c, 8)
        last = c
    return w.finish()


# ---- Implode (method 6) -----------------------------------------------------

def shannon_fano_codes(lengths):
    """Codes handed out from the longest length down, as the reader does."""
    order = sorted(range(len(lengths)), key=lambda k: (lengths[k], k))
    codes = [0] * len(lengths)
    code = increment = last = 0
    for i in range(len(order) - 1, -1, -1):
        sym = order[i]
        code += increment
        if lengths[sym] != last:
            last = lengths[sym]
            increment = 1 << (16 - last)
        codes[sym] = code >> (16 - lengths[sym])
    return codes


def tree_bytes(lengths):
    runs = []
    for length in lengths:
        if runs and runs[-1][0] == length and runs[-1][1] < 16:
            runs[-1][1] += 1
        else:
            runs.append([length, 1])
    return bytes([len(runs) - 1] + [(n - 1) << 4 | (length - 1) for length, n in runs])


def ranked_lengths(freq, profile):
    """Lengths from a complete profile [(length, count)...], shortest to the most frequent."""
    order = sorted(range(len(freq)), key=lambda k: (-freq[k], k))
    lengths = [0] * len(freq)
    at = 0
    for length, count in profile:
        for sym in order[at:at + count]:
            lengths[sym] = length
        at += count
    return lengths


LITERAL_PROFILE = [(7, 64), (8, 64), (9, 128)]
SIX_BIT_PROFILE = [(5, 16), (6, 16), (7, 32)]


def implode(data, big_dictionary, literal_tree):
    low_bits = 7 if big_dictionary else 6
    window = 8192 if big_dictionary else 4096
    minimum = 3 if literal_tree else 2
    tokens = []
    index = {}
    i = 0
    while i < len(data):
        best_len, best_dist = 0, 0
        for p in reversed(index.get(data[i:i + minimum], [])[-24:]):
            d = i - p
            if d > window:
                break
            n = 0
            while i + n < len(data) and n < minimum + 63 + 255 and data[p + n] == data[i + n]:
                n += 1
            if n > best_len:
                best_len, best_dist = n, d
        if best_len >= minimum:
            tokens.append((best_len, best_dist))
            step = best_len
        else:
            tokens.append(data[i])
            step = 1
        for k in range(i, i + step):
            index.setdefault(data[k:k + minimum], []).append(k)
        i += step
    lit_freq, len_freq, dist_freq = [0] * 256, [0] * 64, [0] * 64
    for t in tokens:
        if isinstance(t, int):
            lit_freq[t] += 1
        else:
            length, dist = t
            len_freq[min(length - minimum, 63)] += 1
            dist_freq[(dist - 1) >> low_bits] += 1
    lit_lengths = ranked_lengths(lit_freq, LITERAL_PROFILE)
    len_lengths = ranked_lengths(len_freq, SIX_BIT_PROFILE)
    dist_lengths = ranked_lengths(dist_freq, SIX_BIT_PROFILE)
    lit_codes = shannon_fano_codes(lit_lengths)
    len_codes = shannon_fano_codes(len_lengths)
    dist_codes = shannon_fano_codes(dist_lengths)
    head = (tree_bytes(lit_lengths) if literal_tree else b"") + tree_bytes(len_lengths) + tree_bytes(dist_lengths)
    w = BitWriter()
    for t in tokens:
        if isinstance(t, int):
            w.put(1, 1)
            if literal_tree:
                w.put_msb_first(lit_codes[t], lit_lengths[t])
            else:
                w.put(t, 8)
        else:
            length, dist = t
            w.put(0, 1)
            w.put((dist - 1) & ((1 << low_bits) - 1), low_bits)
            high = (dist - 1) >> low_bits
            w.put_msb_first(dist_codes[high], dist_lengths[high])
            code = min(length - minimum, 63)
            w.put_msb_first(len_codes[code], len_lengths[code])
            if code == 63:
                w.put(length - minimum - 63, 8)
    return head + w.finish()


def deflate(data, level):
    z = zlib.compressobj(level, zlib.DEFLATED, -15, 9)
    return z.compress(data) + z.flush()


# ---- Archives ---------------------------------------------------------------

class Member:
    def __init__(self, name, data, method=0, payload=None, flags=0, crc=None, size=None,
                 local=None, descriptor=None):
        self.name = name.encode("latin-1") if isinstance(name, str) else name
        self.data = data
        self.method = method
        self.payload = data if payload is None else payload
        self.flags = flags
        self.crc = zlib.crc32(data) if crc is None else crc
        self.size = len(data) if size is None else size
        self.local = local or {}  # local-header fields that differ from the directory
        # Written as a streaming writer does (general-purpose flag bit 3): the
        # local header's CRC-32 and sizes 0, the real ones in a data descriptor
        # after the data ("signed": with its signature, "unsigned": without)
        # and in the directory.
        self.descriptor = descriptor
        if descriptor:
            self.flags |= 8
            self.local = dict(dict(crc=0, csize=0, usize=0), **self.local)


def archive(members, comment=b""):
    out = bytearray()
    central = bytearray()
    for m in members:
        offset = len(out)
        loc = dict(method=m.method, flags=m.flags, crc=m.crc, csize=len(m.payload), usize=m.size,
                   name=m.name)
        loc.update(m.local)
        out += struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, loc["flags"], loc["method"], 0, 0x21,
                           loc["crc"], loc["csize"], loc["usize"], len(loc["name"]), 0)
        out += loc["name"] + m.payload
        if m.descriptor:
            signature = struct.pack("<I", 0x08074B50) if m.descriptor == "signed" else b""
            out += signature + struct.pack("<III", m.crc, len(m.payload), m.size)
        central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, m.flags, m.method, 0, 0x21,
                               m.crc, len(m.payload), m.size, len(m.name), 0, 0, 0, 0, 0, offset)
        central += m.name
    start = len(out)
    out += central
    out += struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(members), len(members), len(central), start,
                       len(comment))
    return bytes(out + comment)


METHOD_MEMBERS = [
    # name, method, flags, encoder
    ("stored.bin", 0, 0, lambda d: d),
    ("deflated1.bin", 8, 0, lambda d: deflate(d, 1)),
    ("deflated9.bin", 8, 0, lambda d: deflate(d, 9)),
    ("shrunk.bin", 1, 0, shrink),
    ("reduced1.bin", 2, 0, lambda d: reduce_(d, 1)),
    ("reduced2.bin", 3, 0, lambda d: reduce_(d, 2)),
    ("reduced3.bin", 4, 0, lambda d: reduce_(d, 3)),
    ("reduced4.bin", 5, 0, lambda d: reduce_(d, 4)),
    ("imploded4k.bin", 6, 0, lambda d: implode(d, False, False)),
    ("imploded8k.bin", 6, 2, lambda d: implode(d, True, False)),
    ("imploded4k_literals.bin", 6, 4, lambda d: implode(d, False, True)),
    ("imploded8k_literals.bin", 6, 6, lambda d: implode(d, True, True)),
]


def outputs():
    files = {}
    data = sample_bytes()
    files["tests/fixtures/zip/sample.bin"] = data
    methods = [Member(name, data, method, enc(data), flags) for name, method, flags, enc in METHOD_MEMBERS]
    files["tests/fixtures/zip/methods.zip"] = archive(methods)

    small = b"room with an arch\n" * 20
    script = b"textures/base/wall\n{\n  { map $lightmap }\n}\n"
    lookup = [
        Member("maps/xx.bsp", b"the map xx\n"),
        Member("maps/X.BSP", b"the map x\n", 8, deflate(b"the map x\n", 9)),
        Member("scripts/base.shader", script, 8, deflate(script, 6)),
        Member("scripts/sky.SHADER", b"textures/sky\n{\n}\n"),
        Member("textures/base/wall.tga", small, 8, deflate(small, 9)),
        Member("readme.txt", b"not a shader\n"),
    ]
    files["tests/fixtures/zip/lookup.zip"] = archive(lookup)

    # Members as streaming writers leave them (sizes after the data), among
    # one written whole: each is read by the directory's sizes.
    streamed_text = script * 8
    streamed = [
        Member("signed.bin", data[:3000], 8, deflate(data[:3000], 9), descriptor="signed"),
        Member("unsigned.shader", streamed_text, 8, deflate(streamed_text, 6), descriptor="unsigned"),
        Member("whole.txt", b"written whole\n"),
    ]
    files["tests/fixtures/zip/streamed.zip"] = archive(streamed)

    # One small archive, copied many times by the cache test.
    files["tests/fixtures/zip/tiny.zip"] = archive([Member("a.txt", b"tiny\n", 8, deflate(b"tiny\n", 9))])

    files.update(malformed(data))
    corpus = {
        "methods.zip": files["tests/fixtures/zip/methods.zip"],
        "lookup.zip": files["tests/fixtures/zip/lookup.zip"],
    }
    # Short members of every method keep the fuzzer's inputs small.
    short = data[:600]
    corpus["short_methods.zip"] = archive(
        [Member(name, short, method, enc(short), flags) for name, method, flags, enc in METHOD_MEMBERS])
    for name, blob in corpus.items():
        files["fuzz/corpus/zip_archive/" + name] = blob
    return files


def malformed(data):
    short = data[:2000]
    deflated = deflate(short, 9)
    good = Member("m.bin", short, 8, deflated)
    out = {}

    def put(name, blob):
        out["tests/malformed/zip/" + name + ".zip"] = blob

    put("comment_after_end_record", archive([good], comment=b"an archive comment"))
    # Stored deflate blocks: the flipped byte still decodes, only the CRC-32 can tell.
    flipped = bytearray(deflate(short, 0))
    flipped[len(flipped) // 2] ^= 0x10
    put("deflate_crc_mismatch", archive([Member("m.bin", short, 8, bytes(flipped))]))
    put("local_size_larger_than_directory",
        archive([Member("m.bin", short, 8, deflated, local=dict(csize=len(deflated) + 5000))]))
    put("declares_one_gigabyte", archive([Member("m.bin", short, 8, deflated, size=1 << 30,
                                                 local=dict(usize=1 << 30))]))
    put("encrypted_member", archive([Member("m.bin", short, 8, deflated, flags=1)]))
    put("data_descriptor_crc_mismatch", archive([Member("m.bin", short, 8, deflated, crc=zlib.crc32(short) ^ 1,
                                                        descriptor="signed")]))
    put("data_descriptor_local_size_differs",
        archive([Member("m.bin", short, 8, deflated, descriptor="signed", local=dict(csize=len(deflated) + 1))]))
    put("method_seven", archive([Member("m.bin", short, 7, deflated)]))
    put("method_nine", archive([Member("m.bin", short, 9, deflated)]))
    put("local_method_differs", archive([Member("m.bin", short, 8, deflated, local=dict(method=0))]))
    put("name_with_parent_folder", archive([Member("../m.bin", short, 8, deflated)]))
    put("name_absolute", archive([Member("/etc/m.bin", short, 8, deflated)]))
    put("name_with_drive", archive([Member("c:m.bin", short, 8, deflated)]))
    put("name_over_255_characters", archive([Member("n" * 300, short, 8, deflated)]))
    # Deflate block type 3 (BFINAL 1, BTYPE 11).
    put("deflate_block_type_3", archive([Member("m.bin", short, 8, bytes([0x07, 0, 0, 0]))]))
    put("deflate_stream_short", archive([Member("m.bin", short, 8, deflated[:len(deflated) // 2])]))
    # LZW: the first code after a literal names code 300, not yet defined.
    w = BitWriter()
    w.put(65, 9)
    w.put(300, 9)
    put("shrink_undefined_code", archive([Member("m.bin", b"AB", 1, w.finish())]))
    # Reduce: the follower set of 255 claims 33 entries.
    w = BitWriter()
    w.put(33, 6)
    put("reduce_follower_set_over_32", archive([Member("m.bin", b"A", 2, w.finish() + bytes(40))]))
    # Implode: 64 lengths of 1 bit over-subscribe the code space.
    sf = bytes([3, 0xF0, 0xF0, 0xF0, 0xF0])
    put("implode_lengths_form_no_code", archive([Member("m.bin", b"A", 6, sf + sf + bytes(8))]))
    put("implode_stream_short", archive([Member("m.bin", short, 6, implode(short, False, True)[:200], 4)]))
    put("shrink_stream_short", archive([Member("m.bin", short, 1, shrink(short)[:300])]))
    put("reduce_stream_short", archive([Member("m.bin", short, 3, reduce_(short, 2)[:300])]))

    blob = bytearray(archive([good]))
    blob[-22] ^= 0xFF
    put("end_record_signature", bytes(blob))
    blob = bytearray(archive([good]))
    start = struct.unpack_from("<I", blob, len(blob) - 6)[0]
    blob[start] ^= 0xFF
    put("central_header_signature", bytes(blob))
    blob = bytearray(archive([good]))
    struct.pack_into("<HH", blob, len(blob) - 14, 40, 40)
    put("entry_count_past_directory", bytes(blob))
    blob = bytearray(archive([good]))
    struct.pack_into("<I", blob, len(blob) - 6, 0xFFFFFF00)
    put("directory_offset_past_end", bytes(blob))
    blob = bytearray(archive([good]))
    struct.pack_into("<H", blob, start + 28, 4000)
    put("name_length_past_directory", bytes(blob))
    blob = bytearray(archive([good]))
    struct.pack_into("<I", blob, start + 42, 0xFFFFFFF0)
    put("local_offset_past_end", bytes(blob))
    put("truncated_archive", archive([good])[:40])
    put("empty_file", b"")
    return out


def main():
    check = "--check" in sys.argv[1:]
    bad = 0
    for rel, blob in sorted(outputs().items()):
        path = os.path.join(REPO, rel)
        if check:
            try:
                with open(path, "rb") as f:
                    same = f.read() == blob
            except OSError:
                same = False
            if not same:
                print("differs: " + rel)
                bad += 1
        else:
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(blob)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
