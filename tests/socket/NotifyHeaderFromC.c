/* The sender header must stay plain C. */
#include "sentor_notify.h"

size_t NotifyHeaderEncodeFromC(unsigned char* out, size_t size, const char* directory) {
  return sentor_notify_encode(out, size, SENTOR_WM_COPYDATA, 0, SENTOR_COPYDATA_PROJECT_PATH,
                              directory, strlen(directory) + 1);
}
