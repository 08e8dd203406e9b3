// kelvo_util: the exported utilities; each forwards to its internal twin.
#include "hov.h"
#include "kelvo.h"

extern "C" const char *kl_error_get(void) {
    return hov_report_last();
}

extern "C" void kl_error_clear(void) {
    hov_report_clear();
}

extern "C" int kl_util_sin(int angle) {
    return utilSine(angle);
}

extern "C" unsigned int kl_util_htonl(unsigned int val) {
    return utilHtonl(val);
}

extern "C" unsigned int kl_util_ntohl(unsigned int val) {
    return utilNtohl(val);
}

// Works in place, as block is writable and nothing is returned. The count is in elements, not
// bytes.
extern "C" void kl_util_endian_convert(unsigned int *block, int elements) {
    utilBlockToHostEndian(block, elements);
}

extern "C" char *kl_util_path_translate(const char *path) {
    return utilPathTranslate(path);
}

// max_tokens is the only size passed along, so it must not exceed the number of ints dest can
// hold.
extern "C" int kl_util_string_to_int_array(const char *str, const char *delimiter, int *dest, int max_tokens) {
    return utilStringToIntArray(str, delimiter, dest, max_tokens);
}
