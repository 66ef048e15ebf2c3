/* Waits until a region of the X screen shows a painted page, polling the region every 5 ms.
 * Without COLOUR it stops once a grid of samples holds at least MIN_COLOURS distinct colours;
 * with COLOUR (RRGGBB) once at least half of the samples show that colour (within 2 per
 * channel): a page painted in a colour no other window shows. Prints the CLOCK_MONOTONIC time
 * of that moment in milliseconds; exits 1 after the time limit.
 *   paint_probe LIMIT_MS X Y WIDTH HEIGHT [COLOUR] */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

enum { MIN_COLOURS = 16, STEP = 6, MAX_SEEN = 64, TOLERANCE = 2 };

static double now_ms(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

static int colours(XImage* image, int width, int height) {
    unsigned long seen[MAX_SEEN];
    int count = 0;
    for (int y = 0; y < height; y += STEP) {
        for (int x = 0; x < width; x += STEP) {
            unsigned long pixel = XGetPixel(image, x, y);
            int known = 0;
            for (int i = 0; i < count && !known; ++i)
                known = seen[i] == pixel;
            if (!known && count < MAX_SEEN)
                seen[count++] = pixel;
        }
    }
    return count;
}

static int near(unsigned long a, unsigned long b, int shift) {
    int d = (int)((a >> shift) & 0xff) - (int)((b >> shift) & 0xff);
    return d >= -TOLERANCE && d <= TOLERANCE;
}

/* Whether at least half of the samples show `wanted` (a 24-bit TrueColor screen). */
static int shows(XImage* image, int width, int height, unsigned long wanted) {
    int total = 0, matching = 0;
    for (int y = 0; y < height; y += STEP) {
        for (int x = 0; x < width; x += STEP) {
            unsigned long pixel = XGetPixel(image, x, y);
            ++total;
            matching += near(pixel, wanted, 16) && near(pixel, wanted, 8) && near(pixel, wanted, 0);
        }
    }
    return total > 0 && matching * 2 >= total;
}

int main(int argc, char** argv) {
    if (argc != 6 && argc != 7)
        return 2;
    double limit = atof(argv[1]);
    int x = atoi(argv[2]), y = atoi(argv[3]), width = atoi(argv[4]), height = atoi(argv[5]);
    int by_colour = argc == 7;
    unsigned long wanted = by_colour ? strtoul(argv[6], NULL, 16) : 0;
    Display* display = XOpenDisplay(NULL);
    if (display == NULL)
        return 2;
    Window root = DefaultRootWindow(display);
    double start = now_ms();
    while (now_ms() - start < limit) {
        XImage* image =
            XGetImage(display, root, x, y, (unsigned)width, (unsigned)height, AllPlanes, ZPixmap);
        int done = 0;
        if (image != NULL) {
            done = by_colour ? shows(image, width, height, wanted)
                             : colours(image, width, height) >= MIN_COLOURS;
            XDestroyImage(image);
        }
        if (done) {
            printf("%.1f\n", now_ms());
            return 0;
        }
        struct timespec pause = {0, 5 * 1000 * 1000};
        nanosleep(&pause, NULL);
    }
    return 1;
}
