#pragma once
// The largest files the program reads, in one place.
//
// Real files stay far below these limits: firmware images run to tens of MiB (a 64 MiB image
// is an 86 MiB file once Base64-encoded), the text of a firmware file besides its images is a
// few KiB per controller, and the reader master database holds a few hundred bytes per reader
// type (the sample of 56 types is 42 KiB). A larger file is refused before it is read, with
// ZVDM_XML_ERR_FILE_TOO_LARGE, whose text names the limits. So a crafted file can neither make
// a read take unbounded memory nor freeze the file list.
//
// The work a firmware file asks of an update is bounded too: every controller record is one
// update procedure (minutes with its reboots), every partition one activate, upload and
// flash wait (seconds). A reader takes at most one record per controller kind (eleven) besides
// its module banks (eighteen codes) and the banks of its RF controller; only the ACC images
// of types 44 and 94 come in partitions, a handful of them. A file with more is refused when it
// is read for an update, before anything is sent, with the update module's code -429.
#include <cstddef>
#include <cstdint>

// A firmware update file, images included.
constexpr uint64_t kMaxFirmwareFileBytes = uint64_t{256} << 20;
// The text of a firmware update file outside its image payloads (header, reader requirements,
// controller descriptions): the part that is held as a document while the file is read.
constexpr uint64_t kMaxFirmwareTextBytes = uint64_t{8} << 20;
// The reader master database.
constexpr uint64_t kMaxMasterDbFileBytes = uint64_t{8} << 20;
// Controller records in a firmware update file, and partitions in all its records together.
constexpr size_t kMaxFirmwareRecords = 64;
constexpr size_t kMaxFirmwarePartitions = 64;
