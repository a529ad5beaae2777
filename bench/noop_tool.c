/* The tool double of the benchmark: ends at once with status 0. Built with
   BARE it has no C runtime at all, so that the time of a call is almost all
   the caller's and the interpreter's. */
#if defined(BARE) && defined(__x86_64__)
void _start(void) {
    __asm__ volatile("mov $60, %eax\n\txor %edi, %edi\n\tsyscall");
}
#elif defined(BARE) && defined(__aarch64__)
void _start(void) {
    __asm__ volatile("mov x0, #0\n\tmov x8, #93\n\tsvc #0");
}
#else
int main(void) { return 0; }
#endif
