#pragma once

#include <windows.h>

// One topology node of a filter.
struct CKsNode
{
    ULONG m_nodeId;
    BYTE m_tag[4];  // 'N', 'O', 'N', 'E': marks a node record in memory dumps
    GUID m_type;
};
