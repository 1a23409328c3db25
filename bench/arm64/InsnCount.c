/* A plug-in for qemu's user-mode emulators (qemu-aarch64 -plugin ./libinsncount.so PROGRAM):
   counts the guest instructions the program executes, one inline addition per translated
   block, and prints the total when it exits. Debian's qemu-user takes plug-ins but ships none,
   nor the plug-in header, so the few entry points used are declared here as qemu's plug-in
   interface (version 1) defines them. */

#include <inttypes.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

typedef uint64_t qemu_plugin_id_t;
typedef struct qemu_info_t qemu_info_t;
struct qemu_plugin_tb;
enum qemu_plugin_op
{
    QEMU_PLUGIN_INLINE_ADD_U64
};

void qemu_plugin_register_vcpu_tb_trans_cb (qemu_plugin_id_t id, void (*cb) (qemu_plugin_id_t, struct qemu_plugin_tb*));
size_t qemu_plugin_tb_n_insns (const struct qemu_plugin_tb* tb);
void qemu_plugin_register_vcpu_tb_exec_inline (struct qemu_plugin_tb* tb, enum qemu_plugin_op op, void* ptr, uint64_t imm);
void qemu_plugin_register_atexit_cb (qemu_plugin_id_t id, void (*cb) (qemu_plugin_id_t, void*), void* userdata);

__attribute__ ((visibility ("default"))) int qemu_plugin_version = 1;

static uint64_t executed; /* the programs measured run one thread */

static void translated (qemu_plugin_id_t id, struct qemu_plugin_tb* tb)
{
    (void) id;
    qemu_plugin_register_vcpu_tb_exec_inline (tb, QEMU_PLUGIN_INLINE_ADD_U64, &executed, qemu_plugin_tb_n_insns (tb));
}

static void finished (qemu_plugin_id_t id, void* unused)
{
    (void) id;
    (void) unused;
    fprintf (stderr, "instructions %" PRIu64 "\n", executed);
}

__attribute__ ((visibility ("default"))) int qemu_plugin_install (qemu_plugin_id_t id, const qemu_info_t* info, int argc, char** argv)
{
    (void) info;
    (void) argc;
    (void) argv;
    qemu_plugin_register_vcpu_tb_trans_cb (id, translated);
    qemu_plugin_register_atexit_cb (id, finished, NULL);
    return 0;
}
