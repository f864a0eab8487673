#pragma once
// The sample master database shipped in data/xml-database: an entry for every reader type the
// program serves, named as the reader-type table names them, written by the project's own
// writer with the default key and a fixed date, so the same program always writes the same
// bytes.
#include <string>

#include "files/master_db.h"

// Fills db with the sample content (replacing what it held).
void BuildSampleMasterDatabase(ZVRD_XmlParser_ReaderMasterDatabase& db);
// Writes the sample database to path. 0 or the writer's error code.
int WriteSampleMasterDatabase(const std::string& path);
