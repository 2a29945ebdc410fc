/*
 * Makes one message of n bytes under the memory retry rule: a try that gets no message throws
 * ZIZ_ERR_NOMEM from inside the callback instead of returning null, so a caller never has to test
 * the result.
 */
#include "driver/pipeline/CreateMsgData.h"

#include "driver/OxaClassLib/ClassLibTrace.h"
#include "driver/OxaClassLib/MemoryRetry.h"
#include "framework/SDKErrors.h"

std::unique_ptr<SDKMsgDataBaseC> CreateSDKMsgDataCWithRetry(uint32_t n) {
  return OxaClassLib::RetryOnNoMemory(OxaClassLib::MemoryRetryCount(), "retry CreateSDKMsgDataC\r\n",
                                      [n]() -> std::unique_ptr<SDKMsgDataBaseC> {
                                        OxaClassLib::WriteTraceF("CreateSDKMsgDataC( %d )", static_cast<int32_t>(n));
                                        std::unique_ptr<SDKMsgDataVarC> message = SDKMsgDataVarC::Create(n);
                                        if (!message) {
                                          OxaClassLib::WriteTraceF("%s(%d) : ZIZ_ERR_NOMEM", __FILE__, __LINE__);
                                          IsisThrow(ZIZ_ERR_NOMEM);
                                        }
                                        // The size is set before the message leaves, since callers
                                        // are promised one whose size is n.
                                        message->SetSize(n);
                                        return message;
                                      });
}
