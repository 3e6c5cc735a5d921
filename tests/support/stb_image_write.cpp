// The tests write their PNG and JPEG fixtures with stb's writer. This is the one compiled copy of
// it in every test program, so that no other library's copy (libdraco carries one) serves those
// calls.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
