@ armlib.dll: a library function of the walker's chain.
    .arm
    .syntax unified
    .include "arm_function.inc"
    .text

@ Its frame's size comes from a literal through R12; it calls the address in
@ its second literal (the walker's Leaf, filled in by the emulator).
    .globl LiteralFrameWorker
LiteralFrameWorker:
    stmdb sp!, {r4, lr}
    ldr r12, [pc, #20]
    sub sp, sp, r12
    ldr r4, [pc, #16]
    blx r4
    add sp, sp, r12
    ldmia sp!, {r4, pc}
    mov r0, r0
.LLiteralFrameWorkerEnd:
    .word 0x00000100 @ the frame's size
    arm_mark LiteralFrameWorkerTarget
    .word 0 @ Leaf in armwalk.exe
    arm_function LiteralFrameWorker, .LLiteralFrameWorkerEnd, 3
