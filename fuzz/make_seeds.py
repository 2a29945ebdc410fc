#!/usr/bin/env python3
"""Writes the seed corpus of every fuzz target into tests/data/fuzz/<target>/.

Each seed is a small, valid (or nearly valid) input that leads the target somewhere deep: a
command block the device answers, a frame the server takes, a page format the data path reformats.
Run it again after changing an input layout; the seeds are committed with the targets.
"""
import os
import struct
import sys

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "data", "fuzz")


def u8(v): return struct.pack("<B", v)
def u16(v): return struct.pack("<H", v)
def u32(v): return struct.pack("<I", v)


def write(target, name, data):
    folder = os.path.join(ROOT, target)
    os.makedirs(folder, exist_ok=True)
    if isinstance(data, str):
        data = data.encode("utf-8")
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


# ---- the device's command blocks, as the flat escape request carries them ----------------------
DIR_NONE, DIR_IN, DIR_OUT, DIR_SENSE = 0, 1, 2, 3


def scsi_request(direction, cdb, data_length=0, data_out=b""):
    """The flat request: direction, 10-byte command block, its length, 0, data length, data out."""
    block = bytes(cdb) + bytes(10 - len(cdb))
    request = u32(direction) + block + u16(len(cdb)) + u32(0) + u32(data_length) + data_out
    return request + bytes(max(0, 28 - len(request)))


COMMANDS = {
    "test_unit_ready": (scsi_request(DIR_NONE, [0x00, 0, 0, 0, 0, 0]), 72),
    "inquiry": (scsi_request(DIR_IN, [0x12, 0, 0, 0, 96, 0], 96), 68 + 96),
    "inquiry_vital": (scsi_request(DIR_IN, [0x12, 1, 0x80, 0, 64, 0], 64), 68 + 64),
    "request_sense": (scsi_request(DIR_IN, [0x03, 0, 0, 0, 18, 0], 18), 68 + 18),
    "reserve": (scsi_request(DIR_NONE, [0x16, 0, 0, 0, 0, 0]), 72),
    "release": (scsi_request(DIR_NONE, [0x17, 0, 0, 0, 0, 0]), 72),
    "diagnostic": (scsi_request(DIR_IN, [0x1C, 0, 0, 0, 32, 0], 32), 68 + 32),
    "read_panel": (scsi_request(DIR_IN, [0x28, 0, 0x84, 0, 0, 0, 0, 0, 32, 0], 32), 68 + 32),
    "read_service": (scsi_request(DIR_IN, [0x28, 0, 0x8C, 0, 0, 0, 0, 0, 128, 0], 128), 68 + 128),
    "read_paper": (scsi_request(DIR_IN, [0x28, 0, 0x9C, 0, 0, 0, 0, 0, 1, 0], 1), 68 + 1),
    "read_image": (scsi_request(DIR_IN, [0x28, 0, 0x00, 0, 0, 0, 0, 0x10, 0, 0], 4096), 68 + 4096),
    "send_service": (scsi_request(DIR_OUT, [0x2A, 0, 0x8C, 0, 0, 0, 0, 0, 128, 0], 128, bytes(128)), 72),
    "mode_select": (scsi_request(DIR_OUT, [0x15, 0x10, 0, 0, 12, 0], 12,
                                 bytes([0, 0, 0, 0, 0x03, 6, 0, 1, 0, 0, 0, 0])), 72),
    "sense_length": (scsi_request(DIR_SENSE, [18, 0]), 72),
}
VALUE_ESCAPES = {  # code index in the targets' tables, the value
    "large_query": (1, None),
    "large_set": (2, 1),
    "timeout": (3, 30000),
    "status": (4, None),
}


def simescape():
    # { u8 code choice, u16 out size, u16 in size, in bytes }
    for name, (request, reply) in COMMANDS.items():
        write("simescape", name, u8(0) + u16(reply) + u16(len(request)) + request)
    for name, (code, value) in VALUE_ESCAPES.items():
        payload = b"" if value is None else u32(value)
        write("simescape", name, u8(code) + u16(4 if value is None else 0) + u16(len(payload)) + payload)
    session = b""
    for name in ("test_unit_ready", "reserve", "inquiry", "read_image", "read_image", "request_sense", "release"):
        request, reply = COMMANDS[name]
        session += u8(0) + u16(reply) + u16(len(request)) + request
    write("simescape", "session", session)
    write("simescape", "unknown_code", u8(5) + u16(16) + u16(4) + b"\x01\x02\x03\x04")


def stiescape():
    # { u8 code choice, u8 forms, u16 in size, u16 out size, in bytes }
    for name, (request, reply) in COMMANDS.items():
        write("stiescape", name, u8(0) + u8(0) + u16(len(request)) + u16(reply) + request)
    write("stiescape", "status_into_in", u8(4) + u8(0) + u16(4) + u16(0) + bytes(4))
    write("stiescape", "status_pointer_form", u8(4) + u8(2) + u16(0) + u16(0))
    write("stiescape", "large_set_pointer_form", u8(2) + u8(0) + u16(0) + u16(0))
    write("stiescape", "timeout", u8(3) + u8(0) + u16(4) + u16(0) + u32(1000))
    write("stiescape", "scsi_pointer_form", u8(0) + u8(1) + u16(0) + u16(72))
    write("stiescape", "short_reply", u8(0) + u8(4) + u16(28) + u16(10) + COMMANDS["inquiry"][0])


def simstate():
    header = "# M-470 simulator state\nformat=1\n"
    bank0 = bytearray(128)
    bank0[0:16] = b"M470SIM000000001"
    write("simstate", "factory", header + "bank0=" + bank0.hex().upper() + "\nbank1=" + "00" * 128 + "\n")
    write("simstate", "crlf", (header + "bank0=" + "11" * 128 + "\nbank1=" + "ff" * 128 + "\n").replace("\n", "\r\n"))
    write("simstate", "short_bank", header + "bank0=" + "00" * 127 + "\nbank1=" + "00" * 128 + "\n")
    write("simstate", "one_bank", header + "bank1=" + "00" * 128 + "\n")
    write("simstate", "no_format", "bank0=" + "00" * 128 + "\nbank1=" + "00" * 128 + "\n")
    write("simstate", "empty", "")
    write("simstate", "light_adjustment", header + "bank0=" + bank0.hex().upper() + "\nbank1=" + "00" * 128 +
          "\nsetup.light=" + "0258" * 88 + "\n")


# ---- the socket protocol ------------------------------------------------------------------------
def frame(kind, payload=b""):
    return u32(1 + len(payload)) + u8(kind) + payload


def text(t):
    return u16(len(t)) + t.encode()


def blob(b):
    return u32(len(b)) + b


INTERNAL_NAME = "M-470\\0000"  # the simulated device's internal name


def protoserver():
    write("protoserver", "devices", frame(1))
    write("protoserver", "open", frame(1) + frame(2, text(INTERNAL_NAME)))
    inquiry, reply = COMMANDS["inquiry"]
    write("protoserver", "open_escape",
          frame(2, text(INTERNAL_NAME)) + frame(3, u32(1) + u32(reply) + blob(inquiry)))
    session = frame(2, text(INTERNAL_NAME))
    for name in ("test_unit_ready", "reserve", "read_image", "request_sense", "release"):
        request, size = COMMANDS[name]
        session += frame(3, u32(1) + u32(size) + blob(request))
    write("protoserver", "session", session)
    write("protoserver", "status_escape", frame(2, text(INTERNAL_NAME)) + frame(3, u32(0x8001) + u32(4) + blob(b"")))
    write("protoserver", "controls",
          frame(16, u8(0)) + frame(17, u8(3)) + frame(18, u32(2)) + frame(19, u8(1)) + frame(20, u16(0x3A00) + u32(7))
          + frame(21, u8(4)) + frame(22) + frame(23) + frame(24))
    write("protoserver", "escape_without_open", frame(3, u32(1) + u32(72) + blob(COMMANDS["test_unit_ready"][0])))
    write("protoserver", "truncated", frame(2, text(INTERNAL_NAME))[:-3])
    write("protoserver", "zero_length", u32(0) + u8(1))
    write("protoserver", "unknown_type", frame(99, b"abc"))


def status_fields():
    return bytes(64)


def protoclient():
    # u8 call, u8 escapes, u16 out size, then the server's bytes
    reply = 0x80
    devices = frame(1 | reply, u8(2) + text(INTERNAL_NAME) + text("TARVO M-470 USB") + text("STI - 0002") + text("TARVO M-470 SCSI"))
    write("protoclient", "devices", u8(0) + u8(0) + u16(0) + devices)
    write("protoclient", "devices_short", u8(0) + u8(0) + u16(0) + devices[:-4])
    write("protoclient", "devices_long_text", u8(0) + u8(0) + u16(0) + frame(1 | reply, u8(1) + u16(300) + b"x" * 300 + text("y")))
    write("protoclient", "status", u8(1) + u8(0) + u16(0) + frame(22 | reply, u8(1) + status_fields()))
    write("protoclient", "received", u8(2) + u8(0) + u16(0) + frame(23 | reply, u8(1) + u32(1) + bytes(32)))
    write("protoclient", "received_huge_count", u8(2) + u8(0) + u16(0) + frame(23 | reply, u8(1) + u32(0xFFFFFFFF)))
    write("protoclient", "press", u8(3) + u8(0) + u16(0) + frame(16 | reply, u8(1)))
    write("protoclient", "load_wrong_type", u8(4) + u8(0) + u16(0) + frame(16 | reply, u8(1)))
    write("protoclient", "stop", u8(5) + u8(0) + u16(0) + frame(25 | reply, u8(1)))
    escape = frame(3 | reply, u32(0) + blob(bytes(72)))
    write("protoclient", "open_escapes", u8(6) + u8(3) + u16(72) + frame(2 | reply, u32(0)) + escape * 3)
    write("protoclient", "escape_longer_than_asked", u8(6) + u8(1) + u16(16) + frame(2 | reply, u32(0)) + escape)
    write("protoclient", "open_refused", u8(6) + u8(1) + u16(72) + frame(2 | reply, u32(0x80000001)))
    write("protoclient", "frame_too_large", u8(0) + u8(0) + u16(0) + u32(0x7FFFFFFF) + u8(0x81))


# ---- files --------------------------------------------------------------------------------------
TAG_LINES = [
    "ScanType=0", "BrightnessAuto(-1)=0", "BrightnessAuto(1)=0", "BrightnessManual(-1)=40",
    "BrightnessManual(1)=40", "ContrastManual(1)=4", "XResolution(1)=200", "ImageWidthInch(1)(0)=17/2",
    "ColorReductMethod(1)=3", "PageSize=Letter - 8.5 x 11 in",
]


def tagfile():
    write("tagfile", "saved", "[Scan]\r\n" + "\r\n".join(TAG_LINES) + "\r\n")
    write("tagfile", "odd_values", "[Scan]\nScanType=4 3\nXResolution(1)=600/2\nContrastManual(1)=\n"
          "PageSize=A4 - 210 x 297 mm\nImageWidthInch(1)(0)=-1/0\nBrightnessManual(1)=99999999999\n"
          "Gamma.Length=3\nGamma=0 128 255\nGamma(1).Length=70000\n")
    write("tagfile", "dimensions", "[scan]\nXResolution(1)(7)=300\nXResolution(99999)=1\nXResolution()=2\n"
          "XResolution(-1)(0)(0)=3\nPageSize(1)=Custom\n")
    write("tagfile", "other_section", "[Other]\nScanType=1\n")
    # Putting back the lines these change does not give the defaults again: every tag is reset.
    write("tagfile", "full_reset", "[Scan]\nPageSize=Lettgr - 8.5 x 11 in\rn(1)=600/2\nGamma.Length=3")


def setscan():
    # u8 which file (mod 3; bit 7: written a moment ago), u8 buffer size, text
    body = "[ISIS Drivers]\nM470=1\nPath=C:\\Scans\nMissing=ERR5435454142677\n[M-470]\nJob=0x10\nNeg=-5\n"
    for which in range(3):
        write("setscan", "file%d" % which, u8(which) + u8(16) + body.encode())
        write("setscan", "file%d_just_written" % which, u8(0x80 | which) + u8(16) + body.encode())
    write("setscan", "tiny_buffer", u8(0) + u8(1) + body.encode())
    write("setscan", "no_buffer", u8(1) + u8(0) + body.encode())
    write("setscan", "quoted", u8(0) + u8(200) + "[S]\nK=\"quoted value\"\nK2='x'\n  spaced key  =  v  \n".encode())


def profilebuffer():
    # u8 buffer size, u16 block length, block, file text
    text_ = "[One]\na=1\nb=2\n[Two]\nlong=" + "x" * 80 + "\n; comment\n[Three]\n"
    block = b"k1=v1\0k2=v2\0"
    for size in (0, 1, 2, 3, 8, 40, 255):
        write("profilebuffer", "size%d" % size, u8(size) + u16(len(block)) + block + text_.encode())
    write("profilebuffer", "bad_block", u8(16) + u16(9) + b"=x\0[s]\0a\n" + text_.encode())


def profile():
    write("profile", "plain", "[Section]\nKey=Value\n; comment\n[Other]\nA = 1\n")
    write("profile", "crlf_duplicates", "[s]\r\nk=1\r\nK=2\r\n[S]\r\nk=3\r\n")
    write("profile", "odd", "no section\n[unclosed\n=novalue\n[ ]\n")


def registry():
    write("registry", "store", "M470 registry 1\ngeneration 3\nkey HKLM\\Software\\Tarvo\n"
          "value \"Name\" 1 sz:M-470\nvalue \"Count\" 4 dword:7\nvalue \"Big\" 11 qword:9\n"
          "value \"Raw\" 3 hex:00ff10\nkey HKCU\\Software\nkey\n")
    write("registry", "escaped", "M470 registry 1\ngeneration 1\nkey A%5Cb\\%25\nvalue \"%22q\" 2 sz:a%0Ab\n")
    write("registry", "newer", "M470 registry 2\ngeneration 4\nkey A\nvalue \"v\" 4 dword:1\nacl A S-1-5\n")
    write("registry", "not_understood", "M470 registry 1\ngeneration x\nkey A\nvalue \"f\" 14 float:1.5\n"
          "key Bad%G0\nvalue \"lost\" 4 dword:1\r\r\nkey A\\B\nvalue \"ok\" 4 dword:2\ngarbage")


def locfile():
    write("locfile", "pairs", "\ufeff# translations\n\"Scan\" = \"Numériser\"\n\"Page ~title\"=\"Seite\"\n")
    write("locfile", "escapes", "\"a\\n\\t\\\"b\\\\\" = \"\\u00e9\\uD83D\\uDE00\"\r\n\r\n")
    write("locfile", "bad", "\"\" = \"x\"\n\"unterminated = \"y\n\"\\uD800\" = \"z\"\n")


def rattext():
    for i, t in enumerate(["8.5", "210", "1/3", "-0.25", "12345678901234567890", "1e5", "  3 ", ""]):
        write("rattext", "text%d" % i, u8(i % 5) + t.encode())


def wire_():
    inquiry = COMMANDS["inquiry"][0]
    write("wire", "request", inquiry)
    write("wire", "data_out", COMMANDS["send_service"][0])
    reply = u32(1) + bytes(64) + b"M-470   " * 4
    write("wire", "reply", u16(len(reply)) + reply[2:])
    sense = bytes([0x70, 0, 0x05, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x24, 0x00]) + bytes(4)
    write("wire", "sense", sense)
    # The vendor INQUIRY page in its 48-byte form: 600 dpi, 5104 x 8400, USS, 128 MiB, extensions.
    page = bytes([0x06, 0xF0, 0, 0, 43, 0x02, 0x58, 0x02, 0x58, 0x11, 0x02, 0x58, 0x02, 0x58, 0, 50, 0, 50,
                  0x01, 0x2C, 0, 0, 0x13, 0xF0, 0, 0, 0x20, 0xD0, 0, 0, 0, 0x40, 0, 0, 0x08, 0, 0, 0, 0, 0,
                  0, 0, 0x27, 0xD8, 0, 0, 0x36, 0xCC])
    write("wire", "vendor_page", page)


def jpegrepair():
    # u8 piece size choice, u8 lines, then the stream
    soi, eoi = b"\xff\xd8", b"\xff\xd9"
    sof = b"\xff\xc0" + u16(17)[::-1] + b"\x08" + b"\x00\x00" + b"\x00\x64" + b"\x03" + b"\x01\x22\x00\x02\x11\x01\x03\x11\x01"
    sos = b"\xff\xda" + b"\x00\x0c\x03\x01\x00\x02\x11\x03\x11\x00\x3f\x00"
    stream = soi + b"\xff\xe0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00" + sof + sos + bytes(64) + eoi
    write("jpegrepair", "page", u8(3) + u8(4) + stream)
    write("jpegrepair", "two_pages", u8(0) + u8(1) + stream + stream)
    write("jpegrepair", "cut_marker", u8(1) + u8(2) + stream[:40])


def datapath():
    # per window: u8 bits, u8 samples, u8 photometric, u8 planar, u8 alignment, u8 switches,
    # u16 width, u16 lines, u16 piece size, u16 data length, data
    def window(bits, samples, photometric, planar, alignment, switches, width, lines, piece, data):
        return (u8(bits) + u8(samples) + u8(photometric) + u8(planar) + u8(alignment) + u8(switches)
                + u16(width - 1) + u16(lines) + u16(piece - 1) + u16(len(data)) + data)
    pattern = bytes((i * 37) & 0xFF for i in range(3000))
    write("datapath", "bilevel", window(0, 0, 0, 0, 0, 0, 100, 20, 64, pattern[:13 * 20]))
    write("datapath", "bilevel_mirror", window(0, 0, 1, 0, 3, 0x02, 100, 20, 7, pattern[:16 * 20]))
    write("datapath", "gray_to_4", window(1, 0, 1, 0, 0, 0x04, 50, 10, 100, pattern[:500]))
    write("datapath", "gray_narrower", window(1, 0, 1, 0, 2, 0x08 | (3 << 5), 50, 10, 33, pattern[:500]))
    write("datapath", "colour_planar", window(1, 1, 2, 1, 0, 0, 30, 10, 90, pattern[:900]))
    write("datapath", "colour_mirror", window(1, 1, 2, 0, 4, 0x02, 30, 10, 1, pattern[:900]))
    write("datapath", "deep_gray", window(2, 0, 1, 0, 0, 0, 20, 10, 40, pattern[:400]))
    write("datapath", "skip_and_separator", window(1, 0, 1, 0, 0, 0x10 | 0x20, 20, 5, 20, pattern[:100])
          + window(0, 0, 0, 0, 0, 0x01, 64, 4, 8, pattern[:32]))


def lightadj():
    """u8 kind, i32 key 1, i32 key 2, u8 read buffer size, then the record file."""
    def record(kind, key1, key2, data):
        return u8(kind) + u32(key1) + u32(key2) + u32(len(data)) + data
    def query(kind, key1, key2, size):
        return u8(kind) + u32(key1) + u32(key2) + u8(size)
    whole = u32(0x12345678) + record(1, 300, 1, bytes(range(16))) + record(2, 600, 2, b"\xff" * 8)
    write("lightadj", "found", query(1, 300, 1, 64) + whole)
    write("lightadj", "same_ratio", query(2, 300, 1, 8) + whole)
    write("lightadj", "small_buffer", query(1, 300, 1, 4) + whole)
    write("lightadj", "cut_header", query(1, 300, 1, 64) + whole[:20])
    write("lightadj", "length_past_end", query(1, 300, 1, 64) + u32(0) + u8(1) + u32(300) + u32(1) + u32(0xFFFFFFF0) + b"ab")
    write("lightadj", "empty", query(3, 1, 1, 16))


def gammafile():
    write("gammafile", "three", "Gamma table\r\n3\r\n0\r\n128\r\n255\r\n")
    write("gammafile", "modulo", "T\r\n2\r\n70000\r\n65536\r\n")
    write("gammafile", "ramp", "Ramp\r\n256\r\n" + "".join("%d\r\n" % i for i in range(256)))
    write("gammafile", "bad_line", "T\r\n3\r\n1\r\nx\r\n3\r\n")
    write("gammafile", "lf_only", "T\n3\n5\n6\n7\n")
    write("gammafile", "overflow", "T\r\n2\r\n4294967296\r\n1\r\n")
    write("gammafile", "long_line", "T\r\n2\r\n" + "1" * 90 + "\r\n2\r\n")
    write("gammafile", "huge_count", "T\r\n999999999\r\n1\r\n")


def ditherfile():
    write("ditherfile", "two_by_two", "Pattern\r\n2,2\r\n1,2\r\n3,4\r\n")
    write("ditherfile", "short_rows", "P\r\n4 2\r\n1 2 3 4\r\n5\r\n")
    write("ditherfile", "bayer8", "Bayer\r\n8,8\r\n" + "".join(
        ",".join(str((r * 8 + c) * 4) for c in range(8)) + "\r\n" for r in range(8)))
    write("ditherfile", "largest", "P\r\n32,32\r\n" + ("1," * 32 + "\r\n") * 32)
    write("ditherfile", "too_large", "P\r\n33,32\r\n")
    write("ditherfile", "cells_wrap", "P\r\n65536,65536\r\n1\r\n")
    write("ditherfile", "value_overflow", "P\r\n1,1\r\n99999999999\r\n")
    write("ditherfile", "zero_width", "PXH\n0 200000000\n")
    write("ditherfile", "zero_height", "PXH\n200000000 0\n")


def png(width, height, color_type, depth, rows):
    """A PNG of the given rows (each row's bytes without the filter byte)."""
    import zlib

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)
    raw = b"".join(b"\x00" + row for row in rows)
    header = struct.pack(">IIBBBBB", width, height, depth, color_type, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")


def picture():
    write("picture", "pgm", b"P5\n3 2\n255\n" + bytes(range(0, 60, 10)))
    write("picture", "ppm_comment", b"P6\n# made by hand\n2 1\n255\n" + bytes([255, 0, 0, 0, 0, 255]))
    write("picture", "pgm_maxval_15", b"P5 2 2 15 " + bytes([0, 5, 10, 15]))
    write("picture", "pgm_truncated", b"P5\n4 4\n255\n" + bytes(7))
    write("picture", "pgm_too_large", b"P5\n100000 100000\n255\n")
    write("picture", "png_rgb", png(2, 2, 2, 8, [bytes([255, 0, 0, 0, 255, 0]), bytes([0, 0, 255, 9, 9, 9])]))
    write("picture", "png_gray16", png(2, 1, 0, 16, [bytes([0, 1, 255, 255])]))
    write("picture", "png_gray1", png(9, 1, 0, 1, [bytes([0xAA, 0x80])]))
    write("picture", "png_rgba", png(1, 1, 6, 8, [bytes([1, 2, 3, 128])]))
    write("picture", "png_truncated", png(2, 2, 2, 8, [bytes(6), bytes(6)])[:40])


def traysheets():
    for name, text in [
        ("text", "text"),
        ("two_sided", "colour,back=letter,sheets=3"),
        ("skew_range", "article,skew=-10..10,sheets=5,paper=a5/card/receipt"),
        ("shift_range", "text,paper=card,shift=-60..60,sheets=4"),
        ("holes_top", "letter,holes=3:top:6.5,paper=a4,back=text"),
        ("holes_seeded", "blank,holes=2,sheets=2,through=12,back=near-blank"),
        ("marks_cover", "cover,marks,paper=letter,turn=180"),
        ("fold", "article,fold,paper=a5,marks"),
        ("turned", "near-blank,paper=receipt,turn=90,holes=4:left:5"),
        ("picture", "@page.png,back=@other.pgm,sheets=2"),
        ("bad_range", "text,skew=10..-10"),
        ("bad_holes", "text,paper=card,holes=4:left:8"),
        ("bad_shift", "text,shift=3"),
        ("empty", ""),
    ]:
        write("traysheets", name, text)


def vspages():
    # u8 page choice (0 status, 1 READ result, 2 adjust, 3 window, 4 scan mode), then the page
    write("vspages", "status_batch", u8(0) + bytes([0x04]) + bytes(7))
    write("vspages", "status_short", u8(0))
    write("vspages", "size", u8(1) + struct.pack(">IIII", 100, 200, 7000, 9930))
    write("vspages", "slant", u8(1) + struct.pack(">10I", 1, 2, 3, 4, 5, 6, 7, 8, 9, 10))
    write("vspages", "paper", u8(1) + bytes([1]))
    write("vspages", "adjust", u8(2) + bytes([1, 0, 1, 0]) + struct.pack(">6H", *range(100, 700, 100)) + bytes(16))
    write("vspages", "adjust_short", u8(0x82) + bytes(5))
    window = bytes(6) + struct.pack(">H", 44) + bytes([0, 0]) + struct.pack(">HHIIII", 300, 300, 0, 0, 9920, 14030)
    write("vspages", "window", u8(3) + window + bytes([0, 0, 0, 5, 24]) + bytes(52 - len(window) - 5))
    write("vspages", "window_short", u8(3) + window[:13])
    for code in (0x30, 0x32, 0x36, 0x3A):
        write("vspages", "scan_mode_%02x" % code, u8(4) + bytes(4) + bytes([code, 14]) + bytes([0x5A] * 14))


def wirepages():
    write("wirepages", "panel_start", bytes([0x80, 0x04, 0x01, 3, 0, 0, 0x12, 0x34]))
    service = bytearray(128)
    service[4:8] = struct.pack(">I", 777)
    service[68:72] = struct.pack(">i", -1500)
    service[108:124] = b"M470SIM000000001"
    write("wirepages", "service", bytes(service))
    write("wirepages", "service_short", bytes(service[:70]))
    write("wirepages", "scan_mode", bytes(4) + bytes([0x32, 14, 0x01, 0x02, 0xC0, 0, 0, 50]) + bytes(8))
    write("wirepages", "drop_out", bytes(4) + bytes([0x36, 14, 1, 2, 3, 4]) + bytes(10))
    window = bytes(6) + struct.pack(">H", 44) + bytes([0, 0]) + struct.pack(">HHIIII", 200, 200, 10, 20, 9920, 14030)
    write("wirepages", "window", window + bytes([0, 0, 0, 2, 8]) + bytes(52 - len(window) - 5))
    write("wirepages", "adjust", bytes([9, 1, 8, 1]) + struct.pack(">12H", *range(1, 13)) + bytes(4))
    write("wirepages", "empty", b"")


def presetfile():
    write("presetfile", "saved", "[Preset]\r\nBrightness=200\r\nTable.Length=3\r\nTable=1 2 3\r\n"
          "Text=Office\r\nPreset Description=Line one\x01\x02Line two\r\nPreset Driver=M470\r\n")
    write("presetfile", "odd_values", "[preset]\nBrightness=99999999999\nTable.Length=70000\nTable=-1\n"
          "Brightness=\nWindow=7\nPreset Description=" + "d" * 1500 + "\n")
    write("presetfile", "other_sections", "; comment\n[Other]\nBrightness=1\n[Preset]\n[Preset]\nText=x\n")
    write("presetfile", "empty", "")


def lightcurve():
    def entry(size=32, side=0, spp=1, bps=16, scale=1024, count=4, plane=None, data=None, res=300, order=1,
              flags=1, dropout=0, emphasis=0, value=512):
        plane = count * bps // 8 if plane is None else plane
        data = plane * (3 if spp == 3 else 1) if data is None else data
        head = (u16(size) + u16(side) + u16(spp) + u16(bps) + u32(scale) + u32(count) + u32(plane) + u32(data)
                + u16(res) + u16(order) + u32(flags))
        if size == 34:
            head += u8(dropout) + u8(emphasis)
        width = {8: u8, 16: u16, 32: u32}.get(bps, u8)
        return head + b"".join(width(value) for _ in range(data // max(bps // 8, 1)))

    def file(entries, count=None):
        return (b"\x5e\xed\x00\x01" + u32(0) + u32(len(entries) if count is None else count)
                + b"".join(entries))

    write("lightcurve", "gray_and_colour", file([entry(), entry(spp=3, order=0), entry(side=1, res=600)]))
    write("lightcurve", "widths", file([entry(bps=8, value=200), entry(bps=32, spp=3), entry(size=34, emphasis=2)]))
    write("lightcurve", "dropout_entry", file([entry(size=34, spp=3, dropout=1, value=900)]))
    write("lightcurve", "header_33", file([entry(size=33)]))
    write("lightcurve", "bps_24", file([entry(bps=24, value=7)]))
    write("lightcurve", "planes_past_data", file([entry(spp=3, plane=4000, data=24)]))
    write("lightcurve", "count_beyond_file", file([entry()], count=0x7FFFFFFF))
    write("lightcurve", "truncated", file([entry(), entry()])[:-3])
    write("lightcurve", "short", b"\x5e\xed\x00\x01\x00")


def jobpipes():
    """Conversations on the job pipes: { u8 flags (1: function pipe, 2: hang up), u8 length, bytes }."""
    def talk(flags, *messages, tail=b""):
        body = b"".join(u32(m) for m in messages) + tail
        return u8(flags) + u8(len(body)) + body
    write("jobpipes", "job_lock_unlock", talk(0, 2, 3, 2, 4, 5))
    write("jobpipes", "function", talk(1, 6, 6, 5))
    write("jobpipes", "unknown_messages", talk(0, 7) + talk(1, 2))
    write("jobpipes", "short_writes", talk(0, tail=b"\x02") + talk(1, tail=b"\x06\x00") + talk(0, tail=b"\x02\x00\x00"))
    write("jobpipes", "hang_up_mid_message", talk(2, 2, tail=b"\x03\x00") + talk(3, 6, tail=b"\x06"))
    write("jobpipes", "garbage", talk(0, tail=bytes(range(0xF0, 0x100)) * 2) + talk(1, 0xFFFFFFFF, 0x80000000))


# ---- the messenger's shared counters block ------------------------------------------------------
def counters_block(present=1, roller_pending=1, roller=0, roller_limit=100000, roller_time=0, pad_pending=1, pad=0,
                   pad_limit=10000, pad_time=0, shutdown=0, name=b"M-470\0"):
    block = (u32(0) + u32(present) + u32(0) + u32(roller_pending) + u32(roller) + u32(roller_limit)
             + struct.pack("<q", roller_time) + u32(pad_pending) + u32(pad) + u32(pad_limit) + u32(0)
             + struct.pack("<q", pad_time) + u32(shutdown))
    return block + (name + bytes(36))[:36]


def messengerblock():
    write("messengerblock", "nothing_due", counters_block())
    write("messengerblock", "roller_due", counters_block(roller=100000, roller_time=7))
    write("messengerblock", "pad_due", counters_block(pad=10000, pad_time=-3))
    write("messengerblock", "both_due_long_name", counters_block(roller=0xFFFFFFFF, pad=0xFFFFFFFF, name=b"N" * 35 + b"\0"))
    write("messengerblock", "name_without_nul", counters_block(roller=100000, name=b"%s%n" * 9))
    write("messengerblock", "flags_out_of_range", counters_block(present=2, roller_pending=0x100, roller=100000))
    write("messengerblock", "shutdown_requested", counters_block(roller=100000, shutdown=1))
    write("messengerblock", "short", b"\x00\x00\x00\x00\x01")
def accesscodes():
    """The access codes file and a candidate: { u8 candidate length, candidate, file text }. The
    codes are the seeds' own, hashed at the least cost."""
    octopus = "$argon2id$v=19$m=8,t=1,p=1$XTxi6Qctds3wqnnz3X4AJA$SAT4oDxrnMTM0WymYtXF6fzPhRT3/KmdUKXzQU642Q4"
    narwhal = "$argon2id$v=19$m=8,t=1,p=1$nwsAkh3Gvi1tfcs8JHmt5A$1X34GEG4sxKIlXEEDHMwLaNt0I1a/cnqtJSW6M7sC1Y"
    def seed(candidate, text):
        return u8(len(candidate)) + candidate.encode() + text.encode()
    codes = "# codes\n1 %s\n\n5 %s\r\n3 %s\n" % (octopus, narwhal, octopus)
    write("accesscodes", "lower_case_match", seed("narwhal", codes))
    write("accesscodes", "first_match_wins", seed("Octopus", codes))
    write("accesscodes", "leading_blank", seed(" OCTOPUS", codes))
    write("accesscodes", "bad_level", seed("OCTOPUS", "2 %s\n" % octopus))
    write("accesscodes", "two_lanes", seed("OCTOPUS", "1 %s\n" % octopus.replace("p=1", "p=2")))
    write("accesscodes", "costly", seed("OCTOPUS", "1 %s\n" % octopus.replace("m=8,t=1", "m=4194304,t=1")))
    write("accesscodes", "code_in_clear", seed("OCTOPUS", "1 OCTOPUS\n"))


def versionrecord():
    """Small ELF images whose section table holds a version record, and records alone."""
    def u64(v): return struct.pack("<Q", v)

    def elf(sections, names_index=1, shoff_delta=0, entry_size=64):
        names = b"\0.shstrtab\0" + b"".join(name + b"\0" for name, _, _ in sections)
        all_sections = [(b"", 0, b"")] + [(b".shstrtab", 3, names)] + sections
        body = b""
        headers = []
        offset = 64
        for name, kind, data in all_sections:
            name_offset = names.find(name + b"\0") if name else 0
            headers.append((name_offset, kind, offset + len(body), len(data)))
            body += data
        shoff = 64 + len(body) + shoff_delta
        header = (b"\x7fELF" + bytes([2, 1, 1]) + bytes(9) + u16(3) + u16(62) + u32(1) + u64(0) + u64(0) +
                  u64(shoff) + u32(0) + u16(64) + u16(0) + u16(0) + u16(entry_size) + u16(len(all_sections)) +
                  u16(names_index))
        table = b"".join(u32(n) + u32(k) + u64(0) + u64(0) + u64(o) + u64(z) + u32(0) + u32(0) + u64(1) + u64(0)
                         for n, k, o, z in headers)
        return header + body + table

    record = (b"M470 version record\n\\VarFileInfo\\Translation=040904b0 04070000\n"
              b"\\StringFileInfo\\040904b0\\FileVersion=1.0.0\n"
              b"\\StringFileInfo\\040904b0\\LegalCopyright=Copyright\n")
    write("versionrecord", "elf_with_record", elf([(b".text", 1, b"\x90" * 16), (b".m470_version", 1, record)]))
    write("versionrecord", "elf_without_record", elf([(b".text", 1, b"\x90" * 16)]))
    write("versionrecord", "elf_bad_names_index", elf([(b".m470_version", 1, record)], names_index=7))
    write("versionrecord", "elf_table_past_end", elf([(b".m470_version", 1, record)], shoff_delta=1000))
    write("versionrecord", "record_alone", record)


def srecord():
    """u8 even and a file's text, or u8 odd and blocks { u8 type, u32 address, u8 length, bytes }."""
    def line(kind, address, data, count=None, checksum=None):
        address_bytes = address.to_bytes(kind + 1, "big")
        if count is None:
            count = len(address_bytes) + len(data) + 1
        if checksum is None:
            checksum = ~(count + sum(address_bytes) + sum(data)) & 0xFF
        return "S%d%02X%s%s%02X" % (kind, count, address_bytes.hex().upper(), bytes(data).hex().upper(), checksum)

    def text(*lines, end="\n"):
        return b"\x00" + end.join(lines).encode() + end.encode()

    header, end = "S00600004844521B", "S70500000000FA"
    write("srecord", "text_s1_s2_s3", text(header, line(1, 0x8000, range(16)), line(2, 0x012345, [1, 2, 3, 4]),
                                           line(3, 0x10000000, range(32)), end))
    write("srecord", "text_crlf", text(header, line(3, 0x10010000, [0xAA] * 16), end, end="\r\n"))
    write("srecord", "text_bad_checksum", text(line(3, 0x10000000, [1, 2, 3], checksum=0)))
    write("srecord", "text_count_mismatch", text(line(1, 0x1234, [0x12, 0x34, 0x56], count=3)))
    write("srecord", "text_lower_case", text("S10500ffabcd83", "S3071000abcdDEADE5", "s1030000FC"))
    write("srecord", "text_odd_digits", text("S10500FFABC83"))
    write("srecord", "text_garbage", b"\x02S\x00\xff\nS9\nS1FFFF\n\n\r\n")

    def block(kind, address, data, fold=False):
        return bytes([kind - 1]) + u32(address) + bytes([1 if fold else 0, len(data)]) + bytes(data)

    write("srecord", "blocks_overlapping", b"\x01" + block(1, 0x8000, range(40)) + block(2, 0x8010, [0x55] * 8) +
          block(3, 0x8020, range(100, 140)))
    write("srecord", "blocks_apart", b"\x01" + block(3, 0x10000000, range(250)) + block(3, 0x10000100, [1]) +
          block(1, 0xFFF0, [2] * 16))
    # Folded into the flash memories: a record across two main blocks, one in the sub flash.
    write("srecord", "blocks_in_flash", b"\x01" + block(3, 0x0001FFF0, range(40), True) + block(1, 0x7FF8, [3] * 8, True) +
          block(2, 0x10, [4] * 4, True))
    # Only 16-bit addresses (the file ends with S9), and a record in the main flash's adjustment data.
    write("srecord", "blocks_sub_flash_only", b"\x01" + block(1, 0x0100, range(8), True) + block(1, 0x0200, [7] * 3, True))
    write("srecord", "blocks_in_adjustment_data", b"\x01" + block(3, 0x0008FFF8, range(16), True))
def toolloc():
    """The service tool's localisation files: UTF-16LE lines, a language table, translation blocks."""
    def loc(lines, end="\r\n", bom=True):
        return (b"\xff\xfe" if bom else b"") + "".join(line + end for line in lines).encode("utf-16-le")

    table = ["' comment", "; comment", "1033=English", "1031=German", "1041=Japanese", "3082=Spanish", "0=None", ""]
    blocks = ["English=Cancel", "German=Abbrechen", "Japanese=\u30ad\u30e3\u30f3\u30bb\u30eb", "",
              "English=Line one\\nLine two", "Japanese=a\\nb", "",
              "English=%d of %s pages", "German=%d von %s Seiten", "Japanese=%s no %d", "",
              "English=MS Sans Serif/8", "German=Arial/9", "Japanese=MS UI Gothic", ""]
    write("toolloc", "crlf", loc(table + blocks))
    write("toolloc", "lf_no_mark", loc(table + blocks, "\n", False))
    write("toolloc", "nul_ends", loc(table + blocks, "\0"))
    write("toolloc", "no_language_table", loc(blocks))
    write("toolloc", "escapes_at_ends", loc(table + ["English=a\\", "German=\\\\n\\t\\\"", ""]))
    write("toolloc", "odd_and_surrogates",
          b"\xff\xfe" + "1033=English\n1031=German\n\nEnglish=Cancel\nGerman=".encode("utf-16-le") +
          b"\x00\xd8\x41\x00\x00\xdc\x0d")
    write("toolloc", "ansi", "\r\n".join(table + blocks).encode("latin-1", "replace"))
    write("toolloc", "long_line", loc(table + ["English=Cancel", "German=" + "x" * 5000, ""]))


def hextext():
    """Addresses and values as a person types them into the memory and configuration dialogs."""
    for name, text in (("plain", "1000"), ("prefix", "0x1000"), ("suffix", "1000h"), ("lower", "0xabcdefH"),
                       ("long", "123456789ABCDEF0"), ("bad_digit", "10G0"), ("empty_prefix", "0x"), ("only_h", "H"),
                       ("decimal", "4294967295"), ("blanks", " 12 "), ("bytes", b"\xff\x00\x80A")):
        write("hextext", name, text)


def ledadjustment():
    """The sensor level monitor's LED value file: name lines, each followed by its value line."""
    names = ["Gain Front and Red", "Offset Front and Red", "Gain Back and Blue", "Offset Back and Blue",
             "Gain Green", "Offset Green"] + ["LED %s%s %s" % (side, opposite, colour)
                                              for opposite in ("", " Opposite") for side in ("Front", "Back")
                                              for colour in ("Red", "Green", "Blue")]
    whole = "".join("%s\n%d\n" % (name, 13 * i if i < 6 else 401 * i) for i, name in enumerate(names))
    write("ledadjustment", "whole", whole)
    write("ledadjustment", "crlf", whole.replace("\n", "\r\n"))
    write("ledadjustment", "unknown_names", "Comment\n12345\nLED Front Red\n8191 and more\nled front green\n1\n")
    write("ledadjustment", "byte_too_large", "Gain Green\n256\n")
    write("ledadjustment", "level_too_large", "LED Back Opposite Blue\n8192\n")
    write("ledadjustment", "negative", "Offset Green\n-1\n")
    write("ledadjustment", "no_number", "LED Front Blue\nabc\n")
    write("ledadjustment", "name_at_end", "LED Front Blue\n100\nGain Green")
    write("ledadjustment", "huge_number", "LED Front Red\n99999999999999999999999\n")
    write("ledadjustment", "nul_and_high_bytes", b"Gain Green\n\x00\xff7\n")


def bmpfile():
    """BMP files of every depth the reader takes, and a few it refuses."""
    def bmp(width, height, bits, palette, rows, top_down=False, info_size=40, colours=None, offset=None):
        row_bytes = (width * bits + 31) // 32 * 4
        table = b"".join(bytes([c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF, 0]) for c in palette)
        pixels = b"".join(bytes(r) + bytes(row_bytes - len(r)) for r in rows)
        info = (u32(info_size) + u32(width) + u32((-height if top_down else height) & 0xFFFFFFFF) + u16(1) +
                u16(bits) + u32(0) + u32(len(pixels)) + u32(2835) + u32(2835) +
                u32(len(palette) if colours is None else colours) + u32(0))
        info += bytes(info_size - len(info))
        start = 14 + len(info) + len(table) if offset is None else offset
        body = info + table
        body += bytes(max(0, start - 14 - len(body)))
        return b"BM" + u32(14 + len(body) + len(pixels)) + u32(0) + u32(start) + body + pixels

    red, green, blue, white = 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF
    write("bmpfile", "depth1", bmp(9, 2, 1, [red, blue], [[0b01000000, 0x80], [0b10100000, 0]]))
    write("bmpfile", "depth4", bmp(3, 2, 4, [white, red, green, blue], [[0x12, 0x30], [0x33, 0x10]]))
    write("bmpfile", "depth8_short_table", bmp(3, 2, 8, [white, red], [[1, 2, 3], [3, 3, 1]]))
    write("bmpfile", "depth24", bmp(3, 2, 24, [], [[0, 0, 255, 0, 255, 0, 255, 0, 0], [255, 0, 0] * 3]))
    write("bmpfile", "depth32_top_down_v5", bmp(2, 2, 32, [], [[1, 2, 3, 4] * 2, [5, 6, 7, 8] * 2], True, 124))
    write("bmpfile", "v4_gap_before_pixels", bmp(2, 1, 24, [], [[9] * 6], info_size=108, offset=200))
    write("bmpfile", "truncated_pixels", bmp(4, 4, 24, [], [[7] * 12] * 4)[:-5])
    write("bmpfile", "table_too_long", bmp(2, 1, 1, [red, blue], [[0xC0]], colours=3))


def capturescript():
    """The simulator's capture scripts: captures of per-side, per-plane 12-bit levels."""
    write("capturescript", "two_captures",
          "# two captures\ncapture\nfront 10 20\r\nback green 4095  # the back's green plane\n\ncapture\nfront 7\n")
    write("capturescript", "every_plane",
          "capture\nfront red 100 200 300\nfront green 1\nfront blue 4095 0\nback 50\t60\n")
    write("capturescript", "tabs_and_comments", "\t# header\ncapture\t\nback\tred\t0 4095 0\n#capture\n")
    write("capturescript", "levels_first", "front 10\ncapture\n")
    write("capturescript", "out_of_range", "capture\nfront 4096\nback -1\n")
    write("capturescript", "no_levels", "capture\nback red\n")
    write("capturescript", "many_captures", "capture\nfront 1\n" * 40 + "capture\nback 2 3 4\n")


def main():
    for make in (jobpipes, simescape, stiescape, simstate, protoserver, protoclient, tagfile, setscan, profilebuffer,
                 profile, registry, locfile, rattext, wire_, jpegrepair, datapath, lightadj, gammafile, ditherfile,
                 presetfile, lightcurve, picture, traysheets, vspages, wirepages, messengerblock, accesscodes, srecord,
                 versionrecord, toolloc, hextext, ledadjustment, bmpfile, capturescript):
        make()
    return 0


if __name__ == "__main__":
    sys.exit(main())
