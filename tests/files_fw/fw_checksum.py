#!/usr/bin/env python3
"""Keyed header checksum of a firmware update file, computed apart from the program's code.

    fw_checksum.py FILE KEYHEX            prints the checksum the file should carry
    fw_checksum.py --check FILE KEYHEX    exit 0 when the file's header checksum matches
    fw_checksum.py --fill IN OUT KEYHEX   writes IN to OUT with "@CHECKSUM@" replaced

Parses the file with the standard library's XML parser and follows the coverage rules of
the format: a CRC-16 (reflected 0x8408, no final XOR) from the seed over the descriptive
content, then over the key.
"""
import re
import sys
import xml.etree.ElementTree as ET

SEED = 0x5A3C
NAMES = {"FPGA": 1, "RFC": 2, "ACC": 3, "BL": 4, "KB": 5, "SCR": 7, "WLAN": 8, "BC": 11}
PORTS = {"Serial": 1, "Serial_RS4xx": 2, "TCP": 4, "LAN": 4, "WLAN": 8, "USB": 16, "Bluetooth": 32}


def crc16(crc, data):
    for b in data:
        crc ^= b
        for _ in range(8):
            crc = (crc >> 1) ^ 0x8408 if crc & 1 else crc >> 1
    return crc


def crc_int(crc, value):
    return crc16(crc, (value & 0xFFFFFFFF).to_bytes(4, "little"))


def number(text):
    m = re.match(r"\s*(\d+)", text or "")
    return int(m.group(1)) & 0xFFFFFFFF if m else 0


def pair(text):
    m = re.match(r"\s*(\d+)(?:\.(\d+))?", text or "")
    if not m:
        return 0
    return (int(m.group(1)) % 256) * 256 + (int(m.group(2) or 0) % 256)


def triple(text):
    parts = [int(p) for p in re.findall(r"\d+", text or "")[:3]] + [0, 0, 0]
    return parts[0] % 256, parts[1] % 256, parts[2] % 256


def checksum(path, key):
    root = ET.parse(path).getroot()
    header = root.find("file-header")
    v2 = root.tag == "Zorv"
    reader = root.find("reader")
    version = pair(header.findtext("document-version"))

    crc = crc16(SEED, header.findtext("document-type").encode("latin-1"))
    crc = crc_int(crc, version)
    if v2:
        crc = crc_int(crc, pair(header.findtext("min-tool-version")))
    crc = crc_int(crc, number(reader.findtext("reader-type")))
    if v2:
        for tag in ("reader-revision", "reader-assembly"):
            for e in reader.findall(tag):
                crc = crc_int(crc, number(e.text) % 256)
    minimum = {}
    for e in reader.findall("min-firmware-version" if v2 else "firmware-version"):
        minimum.setdefault(NAMES[e.get("controller-type")], triple(e.text))
    for t in sorted(minimum):
        crc = crc16(crc, ("%02d.%02d.%02d" % minimum[t]).encode())
    for tag in ("device-id", "customer-id", "reader-functions", "transponder-driver", "region"):
        e = reader.find(tag)
        if e is not None:
            crc = crc_int(crc, number(e.text))
    ports = reader.findall("port-type")
    if ports:
        bits = 0
        for e in ports:
            bits |= PORTS.get(e.text or "", 0)
        if not v2 and version <= 0x0102:
            code = 255
            for mask, value in ((3, 0), (12, 2), (16, 1), (32, 3)):
                if bits & mask:
                    code = value
                    break
            bits = code
        crc = crc_int(crc, bits)
    for e in reader.findall("optional"):
        crc = crc16(crc, (e.text or "").encode("latin-1"))

    controllers = sorted(root.findall("controller"), key=lambda c: number(c.findtext("controller-type")))
    for c in controllers:
        crc = crc_int(crc, number(c.findtext("controller-type")))
        crc = crc_int(crc, number(c.findtext("controller-sub-type")))
        if c.find("bank-number") is not None:
            crc = crc_int(crc, number(c.findtext("bank-number")))
        crc = crc_int(crc, 1 if number(c.findtext("acc-reset")) else 0)
        crc = crc_int(crc, 1 if number(c.findtext("rfc-reset")) else 0)
        length = number(c.findtext("data-length"))
        crc = crc_int(crc, length)
        crc = crc16(crc, (c.findtext("firmware-version") or "").encode("latin-1"))
        if length == 0:
            parts = sorted(c.findall("partition"), key=lambda p: number(p.get("no")))
            for p in parts:
                crc = crc_int(crc, number(p.findtext("data-length")))
        info = c.find("optional-info")
        if info is not None:
            crc = crc_int(crc, number(info.findtext("manufacturer-id")))
            crc = crc_int(crc, number(info.findtext("chip-type-id")))
            for tag in ("revision-code", "flashsize"):
                e = info.find(tag)
                if not e.attrib or e.get("verify") == "1":
                    crc = crc_int(crc, number(e.text))
    return crc16(crc, key)


def main(argv):
    if argv[1] == "--fill":
        key = bytes.fromhex(argv[4])
        text = open(argv[2], encoding="latin-1").read()
        tmp = argv[3]
        open(tmp, "w", encoding="latin-1").write(text.replace("@CHECKSUM@", "0"))
        value = checksum(tmp, key)
        open(tmp, "w", encoding="latin-1").write(text.replace("@CHECKSUM@", str(value)))
        return 0
    if argv[1] == "--check":
        path, key = argv[2], bytes.fromhex(argv[3])
        stated = number(ET.parse(path).getroot().find("file-header").findtext("checksum"))
        value = checksum(path, key)
        if stated != value:
            print("%s: checksum %d, computed %d" % (path, stated, value))
            return 1
        return 0
    print(checksum(argv[1], bytes.fromhex(argv[2])))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
