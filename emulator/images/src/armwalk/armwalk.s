@ armwalk.exe: the walker's ARM-mode code. Its threads start in LocalCaller
@ (a chain through the library down to Leaf) or RemoteCaller (into the server
@ process through the kernel's trap).
    .arm
    .syntax unified
    .include "arm_function.inc"
    .text

@ A frame-pointer function that calls GuardedCaller.
    .globl LocalCaller
LocalCaller:
    mov r12, sp
    stmdb sp!, {r0-r3}
    stmdb sp!, {r4, r11, r12, lr}
    sub r11, r12, #16
    sub sp, sp, #8
    mov r4, #1
    bl GuardedCaller
    .inst 0xE91BA810 @ ldmdb r11, {r4, r11, sp, pc}
.LLocalCallerEnd:
    arm_function LocalCaller, .LLocalCallerEnd, 5

@ The same frame-pointer function calling TrapCaller.
    .globl RemoteCaller
RemoteCaller:
    mov r12, sp
    stmdb sp!, {r0-r3}
    stmdb sp!, {r4, r11, r12, lr}
    sub r11, r12, #16
    sub sp, sp, #8
    mov r4, #1
    bl TrapCaller
    .inst 0xE91BA810 @ ldmdb r11, {r4, r11, sp, pc}
.LRemoteCallerEnd:
    arm_function RemoteCaller, .LRemoteCallerEnd, 5

@ An exception-handler function calling the library's worker through a
@ literal the emulator fills in. Its handler's address (this first word) and
@ data stand before it.
.LGuardedCallerHandler:
    .word .LGuardedCallerHandler
    .word 0x0000CAFE
    .globl GuardedCaller
GuardedCaller:
    stmdb sp!, {r4, lr}
    mov r4, #2
    ldr r12, [pc, #4]
    blx r12
    ldmia sp!, {r4, pc}
.LGuardedCallerEnd:
    arm_mark GuardedCallerTarget
    .word 0 @ LiteralFrameWorker in armlib.dll
    arm_function GuardedCaller, .LGuardedCallerEnd, 1, 1

@ Calls into another process through the kernel's trap.
    .globl TrapCaller
TrapCaller:
    stmdb sp!, {r4, r5, lr}
    sub sp, sp, #8
    ldr r12, [pc, #8]
    blx r12
    add sp, sp, #8
    ldmia sp!, {r4, r5, pc}
.LTrapCallerEnd:
    arm_mark TrapCallerTarget
    .word 0 @ the trap's address
    arm_function TrapCaller, .LTrapCallerEnd, 2

    .globl Leaf
Leaf:
    add r0, r0, r1
    arm_mark LeafStop
    add r0, r0, #1
    mov pc, lr
.LLeafEnd:
    arm_function Leaf, .LLeafEnd, 0
