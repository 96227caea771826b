#!/usr/bin/env python3
# stand_in_setup.py PROGRAM INSTALLER OUT: OUT is PROGRAM (a stand-in) with
# INSTALLER's setup data after it, which innoextract reads as INSTALLER's.
# The loader's table, its offsets moved, is pointed to from DOS header bytes
# 0x30-0x3b, where the oldest installers keep that pointer.
import struct
import sys
import zlib

program, installer, out = sys.argv[1:4]
exe = bytearray(open(program, 'rb').read())
setup = open(installer, 'rb').read()
at = setup.find(b'rDlPtS')  # the table's magic: "rDlPtS" and six more bytes
if at < 0:
    sys.exit('no setup loader table in ' + installer)
magic, revision, unknown, exe_at, exe_size, exe_crc, header_at, data_at, _ = \
    struct.unpack('<12sIIIIIIII', setup[at:at + 44])
start = min(o for o in (exe_at, header_at, data_at) if o)
table_at = len(exe)
delta = table_at + 44 - start


def moved(offset):
    return offset + delta if offset else 0


table = struct.pack('<12sIIIIIII', magic, revision, unknown, moved(exe_at), exe_size, exe_crc,
                    moved(header_at), moved(data_at))
table += struct.pack('<I', zlib.crc32(table))
exe[0x30:0x3c] = struct.pack('<4sII', b'Inno', table_at, table_at ^ 0xffffffff)
with open(out, 'wb') as f:
    f.write(bytes(exe) + table + setup[start:])
