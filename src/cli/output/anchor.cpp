// Anchors the output library before its first file.
