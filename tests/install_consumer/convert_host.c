/* A C host of the installed conversion library: writes FILE in FORMAT to standard output and
 * the generation it was read as to standard error. */
#include <stdio.h>
#include <wsread/convert.h>

static int to_stdout(void* context, const char* data, size_t size) {
    (void)context;
    return fwrite(data, 1, size, stdout) == size ? 0 : 1;
}

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    wsread_document* doc = wsread_open_path(argv[1]);
    if (doc == NULL || wsread_convert(doc, argv[2], to_stdout, NULL) != 0) {
        fprintf(stderr, "%s\n", wsread_last_error());
        wsread_close(doc);
        return 1;
    }
    fprintf(stderr, "%s\n", wsread_generation(doc));
    wsread_close(doc);
    return 0;
}
