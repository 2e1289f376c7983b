/*
 * Hands the debug pass on to the snapshot module's text flush.
 */
#include "renderer/dbgtext.h"

#include "renderer/snapshot.h"

int dbgtext_DrawQueue() { return int(snapshot_TextFlush()); }
