#pragma once
// The driver module supplies its driver object through this function; DivOrod calls it once for
// every instance it opens. Null (or std::bad_alloc) when the object cannot be made.

class SDKDriverBaseC;

SDKDriverBaseC* CreateDriverObject();
