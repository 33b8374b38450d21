// Seams of the UI library reader for tests and the fuzz target: not used by the system.
#ifndef QVUI_UI_RESOURCES_XUL_READER_SEAMS_H
#define QVUI_UI_RESOURCES_XUL_READER_SEAMS_H

#include "ui/resources/xul_input.h"
#include "ui/resources/xul_reader.h"

// Replaces the stream operations the reader uses from its next load on (null: the default ones),
// so that a test can count stream accesses.
MVoid XulReaderSetStreamOps(XulReader *reader, const XulStreamOps *ops);

// The number of entries of the section table at top-table position k (0 when it is absent), and
// the ID of entry i.
MDWord XulReaderSectionSize(const XulReader *reader, MDWord k);
MDWord XulReaderSectionEntryId(const XulReader *reader, MDWord k, MDWord i);

#endif
