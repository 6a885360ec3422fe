#pragma once
// The cache record of a line of either language system. A line pins its record while it holds it;
// copies share the record, and only the line the record points at lets it go.

class HandleBase;

// Unpins and resets the record `hoi` refers to when it holds `line`, then empties `hoi`.
void ReleaseLineRecord(HandleBase& hoi, const void* line);
