#pragma once
// Encodings that libxml2 cannot read by itself everywhere. On Windows it is built without
// iconv and reads only UTF-8, UTF-16, ASCII and ISO-8859-x; the single-byte Windows and DOS
// code pages that Polish invoices also come in are added here from the system's own tables.

namespace output {

// Registers with libxml2, where the platform converts them, windows-1250, -1251, -1252 and
// -1257 (also named cp1250 ...) and IBM852 (cp852). Once per process, before the first parse;
// later calls do nothing.
void registerXmlEncodings();

}  // namespace output
