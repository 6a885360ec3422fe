#pragma once
// Device fonts: an intrusive list of named fonts the device deletes at every start and at
// shutdown. Nothing adds to it on this platform; it stays for the device's start-up order.

#include "core/containers/LinkedListBase.h"
#include "core/text/String.h"

class D3DFont : public ListNode<D3DFont, 0> {
public:
    explicit D3DFont(const String& name) : mName(name) {}

    // Removes and deletes every font of the list.
    static void Shutdown() { msD3DFontList.clear_and_delete(); }

    String mName;

    static LinkedListBase<D3DFont, 0> msD3DFontList;
};
