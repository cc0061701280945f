@ armserve.exe: the server's ARM-mode code, which the kernel's trap enters at
@ Server on behalf of the walker's thread.
    .arm
    .syntax unified
    .include "arm_function.inc"
    .text

@ The server's handler: calls ServerInner.
    .globl Server
Server:
    stmdb sp!, {r4-r6, lr}
    sub sp, sp, #16
    mov r4, #5
    bl ServerInner
    add sp, sp, #16
    ldmia sp!, {r4-r6, pc}
.LServerEnd:
    arm_function Server, .LServerEnd, 2

@ Saves its return address on its own, then two registers.
    .globl ServerInner
ServerInner:
    str lr, [sp, #-4]!
    stmdb sp!, {r4, r5}
    arm_mark ServerInnerStop @ inside the prolog, after the register save
    sub sp, sp, #8
    mov r0, #0
    add sp, sp, #8
    ldmia sp!, {r4, r5}
    ldr pc, [sp], #4
.LServerInnerEnd:
    arm_function ServerInner, .LServerInnerEnd, 3
